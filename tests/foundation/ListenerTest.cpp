/*
 * Checks how a listener chooses messages and how its links to broadcasters are kept. A message
 * passes by the chain of its kind, so a filter on a base kind lets derived kinds through. A link
 * is recorded on both sides, and the tests destroy either side first to see that the other drops
 * its record.
 */
#include <gtest/gtest.h>

#include "foundation/Listener.h"

namespace {

const MessageKind kBaseKind(nullptr);
const MessageKind kChildKind(&kBaseKind);
const MessageKind kOtherKind(nullptr);

struct Message : ListenerMessage {
  const MessageKind* kind;
  explicit Message(const MessageKind* k) : kind(k) {}
  const MessageKind* GetKind() const override { return kind; }
};

struct Counting : Listener {
  int handled = 0;
  bool Handle(const PSmartPtr&) override {
    ++handled;
    return true;
  }
};

// A broadcaster as the UI layer makes it: the base keeps its listeners.
struct TestBroadcaster : Listener {
  // Reads the broadcaster's side of a link; Broadcasters() reads the listener's side, so a test
  // can check both.
  uint32_t Listeners() { return BroadcastList()->Count(); }
};

TEST(ListenerTest, KindsFilterMessages) {
  EXPECT_TRUE(kChildKind.DerivesFrom(&kBaseKind));
  EXPECT_FALSE(kBaseKind.DerivesFrom(&kChildKind));
  EXPECT_FALSE(kOtherKind.DerivesFrom(&kBaseKind));
  EXPECT_EQ(kChildKind.Previous(), &kBaseKind);

  Counting l;
  l.SetKindFilter(&kBaseKind);
  PSmartPtr child(new Message(&kChildKind));
  PSmartPtr other(new Message(&kOtherKind));
  EXPECT_TRUE(l.Receive(child));
  EXPECT_FALSE(l.Receive(other));
  EXPECT_TRUE(l.Receive(PSmartPtr()));  // no object: accepted
  l.SetEnabled(0);
  EXPECT_FALSE(l.Receive(child));
  EXPECT_TRUE(l.Receive(PSmartPtr()));
  // Only the first child message reached Handle: the other kind and the disabled listener were
  // refused, and empty messages are accepted without a call to it.
  EXPECT_EQ(l.handled, 1);
}

TEST(ListenerTest, LinksAreTwoWayAndUndoneOnDestruction) {
  TestBroadcaster a, b;
  {
    Counting l;
    l.ListenTo(&a);
    l.ListenTo(&b);
    l.ListenTo(nullptr);
    EXPECT_EQ(a.Listeners(), 1u);
    EXPECT_EQ(l.Broadcasters().Count(), 2u);
    l.StopListening(&a);
    EXPECT_EQ(a.Listeners(), 0u);
    EXPECT_EQ(b.Listeners(), 1u);
  }
  // The listener was still linked to b when its scope ended, so its destructor removed that link.
  EXPECT_EQ(b.Listeners(), 0u);
}

// A broadcaster that dies first unlinks its listeners, which then outlive it safely.
TEST(ListenerTest, BroadcasterDestroyedFirstUnlinksItsListeners) {
  Counting first, second;
  TestBroadcaster keep;
  {
    auto* b = new TestBroadcaster;
    first.ListenTo(b);
    second.ListenTo(b);
    second.ListenTo(&keep);
    // Two listeners are still linked here. Each loses only this broadcaster, so second keeps its
    // link to keep.
    delete b;
  }
  EXPECT_EQ(first.Broadcasters().Count(), 0u);
  EXPECT_EQ(second.Broadcasters().Count(), 1u);
  EXPECT_EQ(second.Broadcasters().First(), &keep);
  second.StopListening(&keep);
  EXPECT_EQ(keep.Listeners(), 0u);
  // A broadcaster that listens to another is unlinked on both sides.
  auto* relay = new TestBroadcaster;
  relay->ListenTo(&keep);
  first.ListenTo(relay);
  delete relay;
  EXPECT_EQ(keep.Listeners(), 0u);
  EXPECT_EQ(first.Broadcasters().Count(), 0u);
}

TEST(ListenerTest, Filters) {
  struct Item : FilteredObject {
    short answer;
    explicit Item(short a) : answer(a) {}
    short IsAccepted() override { return answer; }
  } yes(1), no(0);
  AcceptAllFilter all;
  AcceptNoneFilter none;
  AskObjectFilter ask;
  // Each fixed filter gets the object whose own answer is the opposite, so the result cannot come
  // from IsAccepted.
  EXPECT_EQ(all.Accept(&no), 1);
  EXPECT_EQ(none.Accept(&yes), 0);
  EXPECT_EQ(ask.Accept(&yes), 1);
  EXPECT_EQ(ask.Accept(&no), 0);
}

}  // namespace
