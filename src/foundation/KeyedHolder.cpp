/*
 * Passes an object along a chain of holders and finds it again by key. Holders link themselves in
 * when constructed and out when destroyed; an offer visits the whole chain, while lookups stop at
 * the first match. Holders still linked when the registry dies must come from new, since it
 * deletes them.
 */
#include "foundation/KeyedHolder.h"

// Ends because each holder's destructor moves mFirst on.
HolderRegistry::~HolderRegistry()
{
  while (mFirst) delete mFirst;
}

void HolderRegistry::Offer(KeyedObject* object, int flag)
{
  // Held for the call: a holder releasing its old object cannot take the new one with it.
  const KeyedObjectPtr keep(object);
  for (KeyedHolder* h = mFirst; h; h = h->Next()) h->Offer(object, flag);
}

bool HolderRegistry::AnyHolds(uint32_t key) const
{
  for (KeyedHolder* h = mFirst; h; h = h->Next())
    if (h->Key() == key && h->HasObject()) return true;
  return false;
}

KeyedObjectPtr HolderRegistry::Collect(uint32_t key) const
{
  for (KeyedHolder* h = mFirst; h; h = h->Next())
    if (h->Key() == key)
      if (KeyedObjectPtr p = h->Get(); p.Get()) return p;
  return KeyedObjectPtr();
}

KeyedHolder::KeyedHolder(HolderRegistry* registry, uint32_t key) : mKey(key), mRegistry(registry)
{
  if (mRegistry) {
    mNext = mRegistry->mFirst;
    mRegistry->mFirst = this;
  }
}

KeyedHolder::~KeyedHolder()
{
  if (mRegistry)
    for (KeyedHolder** link = &mRegistry->mFirst; *link; link = &(*link)->mNext)
      if (*link == this) {
        *link = mNext;
        break;
      }
  mHeld.Set(nullptr);
}

KeyedObjectPtr KeyedHolder::Get()
{
  if (!mHeld.Get()) return KeyedObjectPtr();
  // Only an Accepts override that admits other kinds leads here.
  if (mHeld->Kind() != mKey) Prepare(mKey);
  return mHeld;
}

void KeyedHolder::Offer(KeyedObject* object, int flag)
{
  (void)flag;
  if (!object || !Accepts(object->Kind())) return;
  mHeld.Set(object);
}
