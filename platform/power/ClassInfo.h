#pragma once
// Run-time class descriptors: id, name, bases. Every framework class registers one by numeric id.

class ClassInfo {
public:
    ClassInfo(long id, const char* name, const ClassInfo* base = nullptr, const ClassInfo* base2 = nullptr);
    ClassInfo(const ClassInfo&) = delete;
    ClassInfo& operator=(const ClassInfo&) = delete;

    long GetId() const { return id_; }
    const char* GetName() const { return name_; }
    const ClassInfo* GetBase(int i) const { return i == 0 ? base_ : i == 1 ? base2_ : nullptr; }

    // True when this class is `other` or derives from it through its bases.
    bool IsKindOf(const ClassInfo* other) const;

    static const ClassInfo* FindById(long id);
    static const ClassInfo* FindByName(const char* name);

private:
    long id_;
    const char* name_;
    const ClassInfo* base_;
    const ClassInfo* base2_;
};

// In a class body: the descriptor of the class and its override of GetClassInfo.
#define PWR_DECLARE_CLASS()                                                                        \
public:                                                                                            \
    static const ClassInfo* ClassDescriptor();                                                     \
    const ClassInfo* GetClassInfo() const override;

// In one source file: the descriptor, registered at start-up.
#define PWR_DEFINE_CLASS(Cls, id, name, Base)                                                      \
    const ClassInfo* Cls::ClassDescriptor()                                                        \
    {                                                                                              \
        static const ClassInfo info(id, name, Base::ClassDescriptor());                            \
        return &info;                                                                              \
    }                                                                                              \
    const ClassInfo* Cls::GetClassInfo() const { return ClassDescriptor(); }                       \
    [[maybe_unused]] static const ClassInfo* const pwrRegistered_##Cls = Cls::ClassDescriptor();

// True when the object is of class T or derived (null objects are not).
template <class T, class O>
bool PwrIsKindOf(const O* obj)
{
    return obj && obj->GetClassInfo()->IsKindOf(T::ClassDescriptor());
}

template <class T, class O>
T* PwrCast(O* obj)
{
    return PwrIsKindOf<T>(obj) ? dynamic_cast<T*>(obj) : nullptr;
}
