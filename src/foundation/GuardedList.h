#pragma once
// Listener messages handed in from any thread and delivered later on the event thread: a guarded
// list queues what it hears and, each time the application's native message hook runs, hands its
// oldest message on to its own listeners.
#include <cstddef>
#include <deque>
#include <mutex>

#include "foundation/Listener.h"

// A listener with listeners of its own.
class Broadcaster : public Listener {
 public:
  Broadcaster() = default;
  ~Broadcaster() override;
  // Offers the message to the listeners in linking order, up to the first that handles it; false
  // when none did.
  bool Broadcast(const PSmartPtr& message);
};

class GuardedList : public Broadcaster {
 public:
  GuardedList();
  ~GuardedList() override;

  // Queues the message (any thread) and answers false, so that the broadcast goes on.
  bool Handle(const PSmartPtr& message) override;
  // Takes the oldest message and broadcasts it (event thread); true when there was one. A list
  // already broadcasting (a listener pumping events) delivers nothing more until it is done, so
  // its messages keep their order.
  bool RunOne();
  // One message of each list, newest list first.
  static void RunAll();

  size_t Pending() const;
  // The lists alive, for tests.
  static size_t Count();

 private:
  mutable std::mutex mLock;
  bool mOpen = true;
  bool mDelivering = false;
  std::deque<PSmartPtr> mQueue;
  GuardedList* mNext = nullptr;
};
