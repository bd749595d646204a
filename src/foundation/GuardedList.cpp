/*
 * Passes messages to listeners, at once through Broadcaster or later through GuardedList, which
 * queues what it receives until RunOne takes it out. The live lists form one chain under
 * gChainLock, and RunAll uses it to give each list a turn of one message. A list's own lock guards
 * its queue and its two flags. Neither lock is held while listeners run, so they can queue
 * messages or make new lists.
 */
#include "foundation/GuardedList.h"

#include <vector>

namespace {

// The chain of live lists, newest first.
std::mutex gChainLock;
GuardedList* gHead = nullptr;

}  // namespace

Broadcaster::~Broadcaster() {
  // Each StopListening call has to shorten the list, or this loop would not end.
  ListHandle* listeners = BroadcastList();
  while (listeners && listeners->Count() > 0) static_cast<Listener*>(listeners->First())->StopListening(this);
}

bool Broadcaster::Broadcast(const PSmartPtr& message) {
  // A listener may stop listening while it handles the message.
  std::vector<Listener*> listeners;
  ListHandle* list = BroadcastList();
  for (void* v = list ? list->First() : nullptr; v; v = list->Next(v)) listeners.push_back(static_cast<Listener*>(v));
  for (Listener* l : listeners) {
    // The copied pointer may be stale by now, so it is only compared until the list confirms it.
    if (list->IndexOf(l) < 0) continue;
    // A true answer ends the round, and the listeners after this one do not get the message.
    if (l->Receive(message)) return true;
  }
  return false;
}

GuardedList::GuardedList() {
  std::lock_guard<std::mutex> chain(gChainLock);
  mNext = gHead;
  gHead = this;
}

GuardedList::~GuardedList() {
  {
    std::lock_guard<std::mutex> chain(gChainLock);
    for (GuardedList** p = &gHead; *p; p = &(*p)->mNext)
      if (*p == this) {
        *p = mNext;
        break;
      }
  }
  // No broadcaster reaches this list any more; a message being handed in finishes first.
  while (Broadcasters().Count() > 0) StopListening(static_cast<Listener*>(Broadcasters().First()));
  // Declared outside the block so that the dropped messages are released after the lock is.
  std::deque<PSmartPtr> dropped;
  {
    std::lock_guard<std::mutex> guard(mLock);
    mOpen = false;
    dropped.swap(mQueue);
  }
}

bool GuardedList::Handle(const PSmartPtr& message) {
  if (!message.Get()) return false;
  std::lock_guard<std::mutex> guard(mLock);
  if (mOpen) mQueue.push_back(message);
  // False lets the broadcaster go on to its other listeners, even though the message was queued.
  return false;
}

bool GuardedList::RunOne() {
  PSmartPtr message;
  {
    std::lock_guard<std::mutex> guard(mLock);
    // While a message is being delivered, a nested call from a listener returns false here, so
    // messages go out one at a time and in order.
    if (!mOpen || mDelivering || mQueue.empty()) return false;
    message = mQueue.front();
    mQueue.pop_front();
    mDelivering = true;
  }
  Broadcast(message);
  std::lock_guard<std::mutex> guard(mLock);
  mDelivering = false;
  return true;
}

void GuardedList::RunAll() {
  // Works on a copy because making or deleting a list takes the chain lock. Lists made during this
  // pass wait for the next one.
  std::vector<GuardedList*> lists;
  {
    std::lock_guard<std::mutex> chain(gChainLock);
    for (GuardedList* l = gHead; l; l = l->mNext) lists.push_back(l);
  }
  for (GuardedList* l : lists) {
    // A list deleted by an earlier list's listeners has left the chain.
    bool alive = false;
    {
      std::lock_guard<std::mutex> chain(gChainLock);
      for (GuardedList* c = gHead; c && !alive; c = c->mNext) alive = c == l;
    }
    if (alive) l->RunOne();
  }
}

size_t GuardedList::Pending() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mQueue.size();
}

size_t GuardedList::Count() {
  std::lock_guard<std::mutex> chain(gChainLock);
  size_t n = 0;
  for (GuardedList* l = gHead; l; l = l->mNext) ++n;
  return n;
}
