#pragma once
// Listeners and their messages, and the object filters handed to traversals.
#include <cstdint>

#include "foundation/List.h"
#include "foundation/RefObject.h"

// One static object per message class; kinds chain to their parents.
class MessageKind {
 public:
  explicit MessageKind(const MessageKind* parent);
  MessageKind(const MessageKind&) = delete;
  MessageKind& operator=(const MessageKind&) = delete;

  // True when this kind is `kind` or derives from it.
  bool DerivesFrom(const MessageKind* kind) const;
  const MessageKind* Parent() const { return mParent; }
  const MessageKind* Previous() const { return mPrevious; }
  // The kind constructed last (head of the class-wide list).
  static const MessageKind* Newest();

 private:
  const MessageKind* mParent;
  const MessageKind* mPrevious;
};

class ListenerMessage : public TRefObject {
 public:
  virtual const MessageKind* GetKind() const = 0;
  // Fills the message from a text; nothing in the base.
  virtual void ReadText(const char*) {}
  bool IsKindOf(const MessageKind* kind) const;
};

class Listener {
 public:
  Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  virtual ~Listener();

  // True without a kind filter, else when the message's kind is or derives from the filter.
  virtual bool Accepts(const ListenerMessage* message) const;
  // False here; subclasses handle the message.
  virtual bool Handle(const PSmartPtr& message);
  // The list of this object's own listeners when it is a broadcaster: the base keeps it, so
  // that a broadcaster unlinks its listeners when it dies.
  virtual ListHandle* BroadcastList();

  // A message without an object is accepted; otherwise enabled, accepted and handled.
  bool Receive(const PSmartPtr& message);
  // Links both ways with a broadcaster; nothing for null.
  void ListenTo(Listener* broadcaster);
  void StopListening(Listener* broadcaster);

  void SetKindFilter(const MessageKind* kind) { mKind = kind; }
  const MessageKind* KindFilter() const { return mKind; }
  void SetEnabled(short enabled) { mEnabled = enabled; }
  short Enabled() const { return mEnabled; }
  const ListHandle& Broadcasters() const { return mBroadcasters; }

 private:
  const MessageKind* mKind = nullptr;
  short mEnabled = 1;
  ListHandle mBroadcasters;
  ListHandle mListeners;  // made when the first listener arrives
};

// Objects that answer a filter's question themselves (the gallery's items).
class FilteredObject {
 public:
  virtual ~FilteredObject() = default;
  virtual short IsAccepted() = 0;
};

class ObjectFilter {
 public:
  virtual ~ObjectFilter() = default;
  virtual short Accept(FilteredObject* object) const = 0;
};

class AcceptAllFilter final : public ObjectFilter {
 public:
  short Accept(FilteredObject*) const override { return 1; }
};

class AcceptNoneFilter final : public ObjectFilter {
 public:
  short Accept(FilteredObject*) const override { return 0; }
};

class AskObjectFilter final : public ObjectFilter {
 public:
  short Accept(FilteredObject* object) const override { return object ? object->IsAccepted() : 0; }
};
