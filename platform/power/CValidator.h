#pragma once
// Pattern validators: a handle around a shared, reference-counted implementation made by the
// validator factory, which forgets it when the last handle lets go.

#include "power/CString.h"
#include "xvt/xvt_defs.h"

class CValidatoImplementation;

// Who made an implementation; told when it goes.
class ValidatorOwner {
public:
    virtual ~ValidatorOwner() = default;
    virtual void ForgetValidator(CValidatoImplementation* impl) = 0;
};

class CValidatoImplementation {
public:
    CValidatoImplementation(ValidatorOwner* owner, const CString& pattern, short automatic);
    CValidatoImplementation(const CValidatoImplementation&) = delete;
    CValidatoImplementation& operator=(const CValidatoImplementation&) = delete;
    // Tells the owner, then releases the compiled pattern.
    ~CValidatoImplementation();

    const CString& GetName() const { return name_; }
    void SetName(const CString& name) { name_ = name; }
    // The owner goes first: the implementation no longer tells it anything.
    void DetachOwner() { owner_ = nullptr; }
    const CString& GetPattern() const { return pattern_; }
    short IsAutomatic() const { return automatic_; }
    XVT_PATTERN GetCompiled() const { return compiled_; }
    long GetReferences() const { return references_; }
    void AddReference() { ++references_; }
    // Deletes the implementation with the last reference.
    void Release();
    bool Matches(const char* text) const;

private:
    ValidatorOwner* owner_;
    CString name_;
    CString pattern_;
    XVT_PATTERN compiled_ = nullptr;
    short automatic_;
    long references_ = 0;
};

// Rewrites a text into its shown form (a validator's formatter).
class CFormatter {
public:
    virtual ~CFormatter() = default;
    virtual CString Format(const CString& text) const = 0;
};

class CValidator {
public:
    CValidator() = default;
    explicit CValidator(CValidatoImplementation* impl) : impl_(impl)
    {
        if (impl_)
            impl_->AddReference();
    }
    CValidator(const CValidator& o) : CValidator(o.impl_) { formatter_ = o.formatter_; }
    CValidator& operator=(const CValidator& o);
    ~CValidator()
    {
        if (impl_)
            impl_->Release();
    }
    CValidatoImplementation* GetImplementation() const { return impl_; }
    bool IsEmpty() const { return impl_ == nullptr && !formatter_; }
    // The formatter is not owned: it lives as long as the views that use it.
    void SetFormatter(const CFormatter* f) { formatter_ = f; }
    const CFormatter* GetFormatter() const { return formatter_; }

private:
    CValidatoImplementation* impl_ = nullptr;
    const CFormatter* formatter_ = nullptr;
};
