/*
 * Connects listeners and broadcasters through paired lists of plain pointers that hold no
 * references, so the destructor has to unlink both directions. A received message must pass the
 * enabled flag and the kind filter before Handle sees it; the filter matches by walking the kind's
 * parent chain.
 */
#include "foundation/Listener.h"

namespace {
// Null before any constructor runs, so static kinds can chain themselves in any initialisation
// order.
const MessageKind* gNewestKind = nullptr;
}

MessageKind::MessageKind(const MessageKind* parent) : mParent(parent), mPrevious(gNewestKind) {
  gNewestKind = this;
}

bool MessageKind::DerivesFrom(const MessageKind* kind) const {
  for (const MessageKind* k = this; k; k = k->mParent)
    if (k == kind) return true;
  return false;
}

const MessageKind* MessageKind::Newest() { return gNewestKind; }

bool ListenerMessage::IsKindOf(const MessageKind* kind) const {
  const MessageKind* own = GetKind();
  return own && own->DerivesFrom(kind);
}

Listener::Listener() : mBroadcasters(new RefList) {}

Listener::~Listener() {
  // As a broadcaster: no listener keeps a link to this object.
  while (mListeners.Count() > 0) {
    auto* l = static_cast<Listener*>(mListeners.First());
    mListeners.Remove(l);
    l->mBroadcasters.Remove(this);
  }
  while (mBroadcasters.Count() > 0) StopListening(static_cast<Listener*>(mBroadcasters.First()));
}

ListHandle* Listener::BroadcastList() {
  if (!mListeners.List()) mListeners.Reset(new RefList);
  return &mListeners;
}

bool Listener::Accepts(const ListenerMessage* message) const {
  if (!mKind) return true;
  return message && message->IsKindOf(mKind);
}

bool Listener::Handle(const PSmartPtr&) { return false; }

bool Listener::Receive(const PSmartPtr& message) {
  auto* m = static_cast<ListenerMessage*>(message.Get());
  // Answers true even when disabled.
  if (!m) return true;
  if (mEnabled && Accepts(m)) return Handle(message);
  return false;
}

// Listening twice makes two pairs of links, and each StopListening removes one.
void Listener::ListenTo(Listener* broadcaster) {
  if (!broadcaster) return;
  mBroadcasters.Append(broadcaster);
  if (ListHandle* l = broadcaster->BroadcastList()) l->Append(this);
}

void Listener::StopListening(Listener* broadcaster) {
  if (!broadcaster) return;
  mBroadcasters.Remove(broadcaster);
  if (ListHandle* l = broadcaster->BroadcastList()) l->Remove(this);
}
