// Keyed holders in a registry, and the application's clipboard registry over them.
#include <gtest/gtest.h>

#include "foundation/ClipboardRegistry.h"
#include "foundation/KeyedHolder.h"

namespace {

constexpr uint32_t kSosl = FourCharCode("SOSL");
constexpr uint32_t kText = FourCharCode("TEXT");

// Counts its objects alive.
struct Content : KeyedObject {
    explicit Content(uint32_t kind, int* alive) : KeyedObject(kind), alive_(alive) { ++*alive_; }
    ~Content() override { --*alive_; }
    int* alive_;
};

// Takes every kind; counts the preparations Get asks for.
struct AnyHolder : KeyedHolder {
    using KeyedHolder::KeyedHolder;
    bool Accepts(uint32_t) const override { return true; }
    void Prepare(uint32_t) override { ++prepared; }
    int prepared = 0;
};

struct Service : ClipboardService {
    void Flush() override { ++flushed; }
    int flushed = 0;
};

}  // namespace

TEST(KeyedHolderTest, OffersCollectionAndRelease)
{
    int alive = 0;
    HolderRegistry registry;
    new KeyedHolder(&registry, kSosl);
    EXPECT_FALSE(registry.AnyHolds(kSosl));
    EXPECT_EQ(registry.Collect(kSosl).Get(), nullptr);

    registry.Offer(new Content(kSosl, &alive), 1);
    EXPECT_EQ(alive, 1);  // held by the holder only
    KeyedObjectPtr first = registry.Collect(kSosl);
    ASSERT_NE(first.Get(), nullptr);

    // Another kind leaves the content as it was; an offer of nothing too.
    registry.Offer(new Content(kText, &alive), 1);
    registry.Offer(nullptr, 1);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(registry.Collect(kSosl).Get(), first.Get());
    EXPECT_FALSE(registry.AnyHolds(kText));
    EXPECT_EQ(registry.Collect(kText).Get(), nullptr);

    // A new content releases the former one, deleted with its last reference.
    registry.Offer(new Content(kSosl, &alive), 1);
    EXPECT_EQ(alive, 2);
    EXPECT_NE(registry.Collect(kSosl).Get(), first.Get());
    first = KeyedObjectPtr();
    EXPECT_EQ(alive, 1);
    KeyedObjectPtr kept = registry.Collect(kSosl);
    // The same object offered again stays held.
    registry.Offer(kept.Get(), 0);
    EXPECT_EQ(registry.Collect(kSosl).Get(), kept.Get());
    kept = KeyedObjectPtr();
    EXPECT_EQ(alive, 1);
}

TEST(KeyedHolderTest, HoldersUnlistAndPrepareForTheirKey)
{
    int alive = 0;
    HolderRegistry registry;
    auto* plain = new KeyedHolder(&registry, kSosl);
    auto* any = new AnyHolder(&registry, kText);
    EXPECT_EQ(registry.First(), any);  // each new holder goes first
    registry.Offer(new Content(kSosl, &alive), 0);
    EXPECT_EQ(alive, 1);  // both hold the same object
    KeyedObjectPtr p = any->Get();
    EXPECT_EQ(p.Get(), plain->Get().Get());
    EXPECT_EQ(any->prepared, 1);  // held kind and key differ
    p = KeyedObjectPtr();
    delete plain;
    EXPECT_EQ(registry.First(), any);
    EXPECT_EQ(any->Next(), nullptr);
    EXPECT_EQ(alive, 1);
    delete any;
    EXPECT_EQ(registry.First(), nullptr);
    EXPECT_EQ(alive, 0);
}

TEST(KeyedHolderTest, TheClipboardRegistryDeletesItsHoldersOnly)
{
    int alive = 0;
    Service service;
    EXPECT_EQ(ClipboardRegistry::Current(), nullptr);
    {
        ClipboardRegistry registry(nullptr, &service);
        EXPECT_EQ(ClipboardRegistry::Current(), &registry);
        new KeyedHolder(&registry, kSosl);
        new KeyedHolder(&registry, kText);
        registry.Offer(new Content(kSosl, &alive), 1);
        registry.FlushClipboard();
        EXPECT_EQ(service.flushed, 1);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(service.flushed, 1);  // the service is the application's, not the registry's
    EXPECT_EQ(ClipboardRegistry::Current(), nullptr);
}
