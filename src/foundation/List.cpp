/*
 * Stores untyped pointers in a doubly linked chain of pool nodes, reached by index or value. A
 * cursor remembers the last node visited, so nearby accesses start there instead of at an end; a
 * change to the chain must leave it on a live node or cleared. The OnAdd and OnRemove hooks let
 * the reference-holding variant count references. ListHandle turns most operations on values into
 * IndexOf followed by an indexed call, which the cursor makes cheap.
 */
#include "foundation/List.h"

#include <new>

#include "foundation/MemoryPool.h"
#include "foundation/RefObject.h"

RefList::~RefList() {
  // The derived class's OnRemove is gone by now; only the nodes are freed here.
  for (Node* n = mFirst; n;) {
    Node* next = n->next;
    PoolFree(n);
    n = next;
  }
}

void RefList::SetCursor(Node* node, int32_t index) {
  mCursor = node;
  mCursorIndex = node ? index : -1;
  mCursorValue = node ? node->value : nullptr;
}

// Walks from the nearest of first node, last node and cursor. With 100 nodes and the cursor at 40,
// 15 is below 20 and starts at the front, 75 is above 70 and starts at the back, and 50 takes ten
// steps from the cursor.
RefList::Node* RefList::Seek(uint32_t n) {
  Node* node;
  int64_t c;
  if (!mCursor) {
    if (n < mCount / 2) {
      node = mFirst;
      c = 0;
    } else {
      node = mLast;
      c = int64_t(mCount) - 1;
    }
  } else {
    node = mCursor;
    c = mCursorIndex;
    if (int64_t(n) < c / 2) {
      node = mFirst;
      c = 0;
    }
    if (int64_t(n) > c + (int64_t(mCount) - c) / 2) {
      node = mLast;
      c = int64_t(mCount) - 1;
    }
  }
  while (node && int64_t(n) < c) {
    node = node->prev;
    --c;
  }
  while (node && int64_t(n) > c) {
    node = node->next;
    ++c;
  }
  SetCursor(node, int32_t(c));
  return node;
}

void RefList::Link(Node* node, uint32_t position) {
  if (position < mCount) {
    Node* at = Seek(position);
    node->next = at;
    node->prev = at->prev;
    if (at->prev)
      at->prev->next = node;
    else
      mFirst = node;
    at->prev = node;
  } else {
    node->prev = mLast;
    node->next = nullptr;
    if (mLast)
      mLast->next = node;
    else
      mFirst = node;
    mLast = node;
  }
}

void RefList::Unlink(Node* node) {
  if (node->prev)
    node->prev->next = node->next;
  else
    mFirst = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    mLast = node->prev;
}

void RefList::Insert(Value value, uint32_t position) {
  Node* node = static_cast<Node*>(PoolAlloc(sizeof(Node)));
  if (!node) return;
  node->value = value;
  OnAdd(value);
  if (position > mCount) position = mCount;
  // Link compares position with the count before this insertion, so the count goes up only
  // afterwards.
  Link(node, position);
  ++mCount;
  SetCursor(node, int32_t(position));
}

void RefList::RemoveAt(uint32_t position) {
  if (position >= mCount) return;
  Node* node = Seek(position);
  if (!node) return;
  Node* next = node->next;
  Unlink(node);
  --mCount;
  // The successor now has the removed index; after removing the last node the cursor is cleared.
  SetCursor(next, int32_t(position));
  Value v = node->value;
  PoolFree(node);
  // Comes last because it may drop the final reference, by which time the list is consistent
  // again.
  OnRemove(v);
}

int RefList::Clear() {
  Node* n = mFirst;
  // The chain is detached first, so OnRemove already sees an empty list.
  mFirst = mLast = nullptr;
  mCount = 0;
  SetCursor(nullptr, -1);
  while (n) {
    Node* next = n->next;
    Value v = n->value;
    PoolFree(n);
    OnRemove(v);
    n = next;
  }
  return 0;
}

// `to` is the final index: in A B C D, moving 0 to 2 gives B C A D. The value never leaves the
// list, so no hook runs.
bool RefList::Move(uint32_t from, uint32_t to) {
  if (from == to || from >= mCount) return false;
  if (to > mCount - 1) to = mCount - 1;
  if (from == to) return false;
  Node* node = Seek(from);
  if (!node) return false;
  // Unlink, then relink before the node now at `to` (or at the end).
  Unlink(node);
  --mCount;
  // Seek inside Link must not start from the unlinked node.
  SetCursor(nullptr, -1);
  Link(node, to);
  ++mCount;
  SetCursor(node, int32_t(to));
  return true;
}

// Tries the cursor and its neighbours before scanning, so with duplicates the answer need not be
// the first occurrence. A stored null is found only while the cursor is on it.
int32_t RefList::IndexOf(Value value) {
  if (value == mCursorValue) return mCursorIndex;
  if (!value) return -1;
  if (mCursor) {
    if (mCursor->prev && mCursor->prev->value == value) {
      SetCursor(mCursor->prev, mCursorIndex - 1);
      return mCursorIndex;
    }
    if (mCursor->next && mCursor->next->value == value) {
      SetCursor(mCursor->next, mCursorIndex + 1);
      return mCursorIndex;
    }
  }
  int32_t i = 0;
  for (Node* n = mFirst; n; n = n->next, ++i) {
    if (n->value == value) {
      SetCursor(n, i);
      return i;
    }
  }
  SetCursor(nullptr, -1);
  return -1;
}

PtrList::Value RefList::At(uint32_t position) {
  if (position >= mCount) return nullptr;
  Node* n = Seek(position);
  return n ? n->value : nullptr;
}

// Clearing has to happen here, while OnRemove still resolves to this class and releases the
// references.
RefObjectList::~RefObjectList() { Clear(); }

void RefObjectList::OnAdd(Value value) {
  if (value) static_cast<TRefObject*>(value)->AddRef();
}

void RefObjectList::OnRemove(Value value) {
  if (value) static_cast<TRefObject*>(value)->ReleaseRef();
}

// ---------------------------------------------------------------------------------------------

ListHandle::ListHandle(PtrList* newList, const ListHandle& other) : mList(newList) { AppendAll(other); }

// Keeps its own list object and replaces only the elements.
ListHandle& ListHandle::operator=(const ListHandle& other) {
  if (this == &other) return *this;
  if (mList) mList->Clear();
  AppendAll(other);
  return *this;
}

ListHandle::~ListHandle() { Reset(nullptr); }

void ListHandle::Reset(PtrList* list) {
  if (mList) {
    // Clear runs the OnRemove hooks, which the list's base destructor does not.
    mList->Clear();
    delete mList;
  }
  mList = list;
}

void ListHandle::AppendAll(const ListHandle& other) {
  if (!mList || !other.mList) return;
  // The count is fixed beforehand, so appending a handle to itself ends: A B becomes A B A B.
  const uint32_t n = other.mList->Count();
  for (uint32_t i = 0; i < n; ++i) mList->Insert(other.mList->At(i), mList->Count());
}

void ListHandle::Prepend(Value v) {
  if (mList) mList->Insert(v, 0);
}
void ListHandle::Append(Value v) {
  if (mList) mList->Insert(v, mList->Count());
}
void ListHandle::InsertAt(Value v, uint32_t position) {
  if (mList) mList->Insert(v, position);
}
void ListHandle::InsertAfter(Value v, Value existing) {
  if (!mList) return;
  const int32_t i = mList->IndexOf(existing);
  // When existing is absent, v goes to the front.
  mList->Insert(v, i < 0 ? 0 : uint32_t(i) + 1);
}
void ListHandle::InsertBefore(Value v, Value existing) {
  if (!mList) return;
  const int32_t i = mList->IndexOf(existing);
  uint32_t at;
  if (i >= 0)
    at = uint32_t(i);
  else
    at = mList->Count() ? mList->Count() - 1 : 0;
  mList->Insert(v, at);
}
void ListHandle::Remove(Value v) {
  if (!mList) return;
  const int32_t i = mList->IndexOf(v);
  if (i >= 0) mList->RemoveAt(uint32_t(i));
}
int32_t ListHandle::IndexOf(Value v) const { return mList ? mList->IndexOf(v) : -1; }
ListHandle::Value ListHandle::At(uint32_t position) const { return mList ? mList->At(position) : nullptr; }
ListHandle::Value ListHandle::First() const { return mList ? mList->At(0) : nullptr; }
// After First or Next the cursor is on the value returned, so a walk resumes there without a scan.
ListHandle::Value ListHandle::Next(Value v) const {
  if (!mList) return nullptr;
  const int32_t i = mList->IndexOf(v);
  if (i < 0) return nullptr;
  return mList->At(uint32_t(i) + 1);
}
bool ListHandle::MoveToFront(Value v) {
  if (!mList) return false;
  const int32_t i = mList->IndexOf(v);
  return i >= 0 && mList->Move(uint32_t(i), 0);
}
bool ListHandle::MoveToBack(Value v) {
  if (!mList) return false;
  const int32_t i = mList->IndexOf(v);
  return i >= 0 && mList->Count() > 0 && mList->Move(uint32_t(i), mList->Count() - 1);
}
bool ListHandle::MoveTowardFront(Value v) {
  if (!mList) return false;
  const int32_t i = mList->IndexOf(v);
  return i > 0 && mList->Move(uint32_t(i), uint32_t(i) - 1);
}
bool ListHandle::MoveTowardBack(Value v) {
  if (!mList) return false;
  const int32_t i = mList->IndexOf(v);
  return i >= 0 && uint32_t(i) + 1 < mList->Count() && mList->Move(uint32_t(i), uint32_t(i) + 1);
}
