// The clipboard handler base over the application's clipboard registry and the system clipboard: a
// small note kind written in its own format, offered, collected from the registry first and from
// the system clipboard when the registry holds none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/ClipboardRegistry.h"
#include "tools/photo/ClipboardHandler.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

constexpr uint32_t kNoteKind = FourCharCode("NOTE");

struct Note : KeyedObject {
    explicit Note(std::string t) : KeyedObject(kNoteKind), text(std::move(t)) {}
    std::string text;
};

// Notes as "NOTE" and the text's bytes.
class NoteHandler : public ClipboardHandler {
public:
    NoteHandler() : ClipboardHandler(kNoteKind) {}
    const char* FormatName() const override { return "Tessaly Note"; }
    bool Accepts(const KeyedObject& o) const override { return o.Kind() == kNoteKind; }
    bool Put(const KeyedObject& o) override
    {
        if (!Accepts(o))
            return false;
        const std::string bytes = "NOTE" + static_cast<const Note&>(o).text;
        return xvt_cb_put_data(CB_APPL, FormatName(), bytes.data(), long(bytes.size())) != 0;
    }
    KeyedObjectPtr Take() override
    {
        long size = 0;
        void* data = xvt_cb_get_data(CB_APPL, FormatName(), &size);
        if (!data)
            return KeyedObjectPtr();
        const std::string bytes(static_cast<const char*>(data), std::size_t(size));
        xvt_mem_free(static_cast<char*>(data));
        if (bytes.compare(0, 4, "NOTE") != 0)
            return KeyedObjectPtr();
        return KeyedObjectPtr(new Note(bytes.substr(4)));
    }
    bool HasData() const override { return xvt_cb_has_format(CB_APPL, FormatName()) != 0; }
    void Taken(KeyedObject*) override { ++taken; }
    int taken = 0;
};

class ClipboardHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { xvt_test::EnsureApp(); }
};

TEST_F(ClipboardHandlerTest, OffersToTheRegistryAndCollectsFromItFirst)
{
    NoteHandler handler;
    EXPECT_EQ(handler.Kind(), kNoteKind);
    EXPECT_EQ(handler.GetRegistry(), nullptr);
    EXPECT_EQ(handler.Rank(), 0);
    EXPECT_FALSE(handler.Offer(new Note("lost")));  // no registry: refused, nothing leaks
    EXPECT_EQ(handler.taken, 0);

    ClipboardRegistry registry(nullptr, nullptr);
    new KeyedHolder(&registry, kNoteKind);
    handler.SetRegistry(&registry);
    ASSERT_TRUE(handler.Offer(new Note("held")));
    EXPECT_EQ(handler.taken, 1);
    // The system clipboard holds another note: the registry's comes first.
    ASSERT_TRUE(handler.Put(Note("system")));
    KeyedObjectPtr got = handler.Collect();
    ASSERT_NE(got.Get(), nullptr);
    EXPECT_EQ(static_cast<Note*>(got.Get())->text, "held");
}

TEST_F(ClipboardHandlerTest, CollectsTheSystemClipboardsNoteWhenTheRegistryHasNone)
{
    ClipboardRegistry registry(nullptr, nullptr);
    new KeyedHolder(&registry, kNoteKind);
    NoteHandler handler;
    handler.SetRegistry(&registry);
    ASSERT_TRUE(handler.Put(Note("from outside")));
    EXPECT_TRUE(handler.HasData());
    EXPECT_FALSE(handler.HasText());
    KeyedObjectPtr got = handler.Collect();
    ASSERT_NE(got.Get(), nullptr);
    EXPECT_EQ(static_cast<Note*>(got.Get())->text, "from outside");
    EXPECT_TRUE(registry.AnyHolds(kNoteKind));  // kept for the next paste
    // Bytes of the format that are not a note give nothing.
    ASSERT_TRUE(xvt_cb_put_data(CB_APPL, handler.FormatName(), "JUNK", 4));
    ClipboardRegistry empty(nullptr, nullptr);
    handler.SetRegistry(&empty);
    EXPECT_EQ(handler.Collect().Get(), nullptr);
    // Text on the clipboard, none of the format.
    ASSERT_TRUE(xvt_cb_put_data(CB_TEXT, nullptr, "text", 4));
    EXPECT_TRUE(handler.HasText());
    EXPECT_FALSE(handler.HasData());
    EXPECT_EQ(handler.Collect().Get(), nullptr);
}

}  // namespace
