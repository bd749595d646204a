#pragma once
// Lists of pointers: the PtrList interface, the doubly linked RefList with its cursor,
// RefObjectList (keeps a reference on each element) and the owning ListHandle.
#include <cstdint>

class PtrList {
 public:
  using Value = void*;
  PtrList() = default;
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;
  virtual ~PtrList() = default;

  virtual void Insert(Value value, uint32_t position) = 0;
  virtual void RemoveAt(uint32_t position) = 0;
  virtual int Clear() = 0;
  virtual bool Move(uint32_t from, uint32_t to) = 0;
  virtual int32_t IndexOf(Value value) = 0;
  virtual Value At(uint32_t position) = 0;
  // Called for each value entering or leaving the list.
  virtual void OnAdd(Value) {}
  virtual void OnRemove(Value) {}

  uint32_t Count() const { return mCount; }

 protected:
  uint32_t mCount = 0;
};

class RefList : public PtrList {
 public:
  RefList() = default;
  ~RefList() override;

  void Insert(Value value, uint32_t position) override;
  void RemoveAt(uint32_t position) override;
  int Clear() override;
  bool Move(uint32_t from, uint32_t to) override;
  int32_t IndexOf(Value value) override;
  Value At(uint32_t position) override;

  // The cursor: index of the node last visited (-1 for none) and its value.
  int32_t CursorIndex() const { return mCursorIndex; }
  Value CursorValue() const { return mCursorValue; }

 protected:
  struct Node {
    Node* next;
    Node* prev;
    Value value;
  };
  Node* Seek(uint32_t n);
  void SetCursor(Node* node, int32_t index);
  // Links `node` in before the node at `position`, or at the end; the count is the caller's.
  void Link(Node* node, uint32_t position);
  // Takes `node` out of the chain; the count and cursor are the caller's.
  void Unlink(Node* node);

  Node* mFirst = nullptr;
  Node* mLast = nullptr;
  Node* mCursor = nullptr;
  int32_t mCursorIndex = -1;
  Value mCursorValue = nullptr;
};

// A RefList of TRefObjects that holds a reference on each element.
class RefObjectList : public RefList {
 public:
  ~RefObjectList() override;
  void OnAdd(Value value) override;
  void OnRemove(Value value) override;
};

// Owns one list; every operation does nothing (or answers 0, null or -1) without a list.
class ListHandle {
 public:
  using Value = PtrList::Value;
  ListHandle() = default;
  explicit ListHandle(PtrList* list) : mList(list) {}
  // Takes newList and appends every element of other.
  ListHandle(PtrList* newList, const ListHandle& other);
  ListHandle(const ListHandle&) = delete;
  ListHandle& operator=(const ListHandle& other);
  ~ListHandle();

  PtrList* List() const { return mList; }
  // Takes a new list (the old one is cleared and deleted).
  void Reset(PtrList* list);
  uint32_t Count() const { return mList ? mList->Count() : 0; }

  void AppendAll(const ListHandle& other);
  void Prepend(Value v);
  void Append(Value v);
  void InsertAt(Value v, uint32_t position);
  void InsertAfter(Value v, Value existing);
  void InsertBefore(Value v, Value existing);
  void Remove(Value v);
  int32_t IndexOf(Value v) const;
  Value At(uint32_t position) const;
  Value First() const;
  Value Next(Value v) const;
  bool MoveToFront(Value v);
  bool MoveToBack(Value v);
  bool MoveTowardFront(Value v);
  bool MoveTowardBack(Value v);

 private:
  PtrList* mList = nullptr;
};
