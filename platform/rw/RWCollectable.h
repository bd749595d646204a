#pragma once
// Base of the collectable objects: class id, comparison, hashing, copying and persistence on RWFile.
#include <cstddef>
#include <map>
#include <string>

using RWClassID = unsigned short;
using RWspace = unsigned long;

// Class ids of the classes defined here (the program's own classes use ids below 0xC000).
enum : RWClassID {
  RW_COLLECTABLE_ID = 0xC000,
  RW_COLLECTABLEINT_ID,
  RW_ASSOCIATION_ID,
  RW_ORDERED_ID,
  RW_SORTEDVECTOR_ID,
  RW_SLISTCOLLECTABLES_ID,
  RW_DLISTCOLLECTABLES_ID,
  RW_HASHTABLE_ID,
  RW_SET_ID,
  RW_HASHDICTIONARY_ID,
  RW_BTREEDICTIONARY_ID,
};

constexpr std::size_t RW_NPOS = static_cast<std::size_t>(-1);

class RWFile;

class RWCollectable {
 public:
  RWCollectable() = default;
  RWCollectable(const RWCollectable&) = default;
  RWCollectable& operator=(const RWCollectable&) = default;
  virtual ~RWCollectable();

  // A new default object of the same class.
  virtual RWCollectable* newSpecies() const;
  // A new copy of this object.
  virtual RWCollectable* copy() const;
  virtual RWClassID isA() const;
  // Bytes that saveGuts writes.
  virtual RWspace binaryStoreSize() const;
  // Ordering and equality; the defaults compare identity (addresses).
  virtual int compareTo(const RWCollectable* other) const;
  virtual unsigned hash() const;
  virtual bool isEqual(const RWCollectable* other) const;
  // The object's own fields; the base stores none.
  virtual void restoreGuts(RWFile& file);
  virtual void saveGuts(RWFile& file) const;
};

// Makes a new default object of a registered class.
using RWUserCreator = RWCollectable* (*)();

// The process's table of creators by class id, used to restore objects from files.
class RWFactory {
 public:
  // Registers (or replaces) the creator of a class id; the name is optional.
  void addFunction(RWUserCreator creator, RWClassID id, const char* name = nullptr);
  void removeFunction(RWClassID id);
  RWUserCreator getFunction(RWClassID id) const;
  // The class id registered under a name, or 0 when there is none.
  RWClassID classID(const char* name) const;
  // A new object of the class, or nullptr when no creator is registered.
  RWCollectable* create(RWClassID id) const;

 private:
  struct Entry {
    RWUserCreator creator = nullptr;
    std::string name;
  };
  std::map<RWClassID, Entry> entries_;
};

// The process's factory.
RWFactory* getRWFactory();

// Registers a creator for the life of the program (a static object: registration before main,
// removal at exit).
class RWInit {
 public:
  RWInit(RWClassID id, const char* name, RWUserCreator creator);
  ~RWInit();
  RWInit(const RWInit&) = delete;
  RWInit& operator=(const RWInit&) = delete;

 private:
  RWClassID id_;
};

namespace rw_detail {
// Reads one collectable (or nil) from the file; see RWFile.h. An object that accept refuses
// fails the read.
RWCollectable* ReadCollectable(RWFile& file, bool (*accept)(const RWCollectable*) = nullptr);

template <class T>
RWFile& ReadTyped(RWFile& file, T*& out) {
  out = static_cast<T*>(ReadCollectable(
      file, [](const RWCollectable* c) { return dynamic_cast<const T*>(c) != nullptr; }));
  return file;
}
}  // namespace rw_detail

// In a class body: the three per-class operations and the typed file extraction operator.
#define RWDECLARE_COLLECTABLE(Class)                                                       \
 public:                                                                                   \
  RWCollectable* newSpecies() const override;                                              \
  RWCollectable* copy() const override;                                                    \
  RWClassID isA() const override;                                                          \
  friend RWFile& operator>>(RWFile& file, Class*& out) { return rw_detail::ReadTyped(file, out); }

// In one source file: defines them and registers the class with the factory under its id and name.
#define RWDEFINE_COLLECTABLE(Class, id)                                                    \
  RWCollectable* Class::newSpecies() const { return new Class; }                          \
  RWCollectable* Class::copy() const { return new Class(*this); }                         \
  RWClassID Class::isA() const { return id; }                                             \
  static RWCollectable* rwCreate_##Class() { return new Class; }                          \
  static const RWInit rwInit_##Class(id, #Class, rwCreate_##Class);
