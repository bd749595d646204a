/*
 * Supplies the identity-based defaults of the collectable base and the factory that maps class ids
 * to creators. RWInit objects, such as those RWDEFINE_COLLECTABLE makes, add their entry when
 * constructed and remove it when destroyed; in between, create turns an id into a new object.
 */
#include "rw/RWCollectable.h"

#include <cstdint>
#include <cstring>

#include "rw/RWFile.h"

RWCollectable::~RWCollectable() = default;

RWCollectable* RWCollectable::newSpecies() const { return new RWCollectable; }
RWCollectable* RWCollectable::copy() const { return new RWCollectable(*this); }
RWClassID RWCollectable::isA() const { return RW_COLLECTABLE_ID; }
RWspace RWCollectable::binaryStoreSize() const { return 0; }

int RWCollectable::compareTo(const RWCollectable* other) const {
  auto a = reinterpret_cast<std::uintptr_t>(this);
  auto b = reinterpret_cast<std::uintptr_t>(other);
  return a == b ? 0 : (a > b ? 1 : -1);
}

unsigned RWCollectable::hash() const {
  auto a = reinterpret_cast<std::uintptr_t>(this);
  // Folds the upper half of a 64-bit address into the part that the cast keeps.
  return static_cast<unsigned>(a ^ (a >> 32));
}

bool RWCollectable::isEqual(const RWCollectable* other) const { return this == other; }
void RWCollectable::restoreGuts(RWFile&) {}
void RWCollectable::saveGuts(RWFile&) const {}

void RWFactory::addFunction(RWUserCreator creator, RWClassID id, const char* name) {
  entries_[id] = Entry{creator, name ? name : ""};
}

void RWFactory::removeFunction(RWClassID id) { entries_.erase(id); }

RWUserCreator RWFactory::getFunction(RWClassID id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second.creator;
}

RWClassID RWFactory::classID(const char* name) const {
  if (!name || !*name) return 0;
  // Scans in ascending id order, so the lowest id wins when two share a name.
  for (const auto& [id, e] : entries_)
    if (e.name == name) return id;
  return 0;
}

RWCollectable* RWFactory::create(RWClassID id) const {
  RWUserCreator c = getFunction(id);
  return c ? c() : nullptr;
}

RWFactory* getRWFactory() {
  // Built on first use, because an RWInit in another source file may need it before main. It is
  // complete before the first RWInit constructor ends, so it is destroyed after that object.
  static RWFactory factory;
  return &factory;
}

RWInit::RWInit(RWClassID id, const char* name, RWUserCreator creator) : id_(id) {
  getRWFactory()->addFunction(creator, id, name);
}

RWInit::~RWInit() { getRWFactory()->removeFunction(id_); }
