// The album tree and its file: byte-exact node records, a whole album written, read back and
// written again byte for byte, the other byte order, unknown children kept, and the tree's search.
#include <gtest/gtest.h>

#include <memory>

#include "GalleryBytes.h"
#include "gallery/AlbumTree.h"

namespace {

class AlbumFile : public TempDirTest {
protected:
    std::vector<unsigned char> Written(TAlbumNode& node)
    {
        {
            SmartPtr<DataStream> s = OpenStream(Path("album"), FileDataStream::kCreateTruncate);
            EXPECT_EQ(node.Write(*s, nullptr), 0);
            EXPECT_EQ(s->Tell(), node.Size(nullptr));
            s->Close();
        }
        return Bytes("album");
    }
    int Load(const std::vector<unsigned char>& bytes, TAlbum& album)
    {
        Put("in", bytes);
        SmartPtr<DataStream> s = OpenStream(Path("in"));
        const int r = ReadAlbumFile(album, *s);
        s->Close();
        return r;
    }
    // Images tab (open) > Trips folder (open) > two photos (the second open); Projects tab.
    std::unique_ptr<TAlbum> Sample()
    {
        auto album = std::make_unique<TAlbum>();
        auto* images = new TAlbumTab(String("Images"));
        auto* trips = new TAlbumFolder(String("Trips"));
        const FileTypePtr jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
        auto* a = new TAlbumEntry(FicNom(NFSName(Path("a.jpg").c_str()), jpeg));
        auto* b = new TAlbumEntry(FicNom(NFSName(Path("b.jpg").c_str()), jpeg));
        b->SetFileFacts(1234, 1000, 2000);
        b->SetThumbnailPosition(32);
        album->InsertAfter(images, nullptr);
        album->InsertAfter(new TAlbumTab(String("Projects")), nullptr);
        images->InsertAfter(trips, nullptr);
        trips->InsertAfter(a, nullptr);
        trips->InsertAfter(b, nullptr);
        album->SetOpen(true);
        images->SetOpen(true);
        trips->SetOpen(true);
        b->SetOpen(true);
        return album;
    }
};

TEST_F(AlbumFile, NodesAreWrittenByteForByte)
{
    TAlbum empty;
    EXPECT_EQ(Written(empty), Join({T("ALBM"), L(16), T("END "), L(16)}));
    TAlbumFolder folder(String("x"));
    folder.SetOpen(true);
    EXPECT_EQ(Written(folder), Join({T("FLDR"), L(42), T("OPND"), L(12), L(12), T("TITL"), L(14), S("x"), B({0}),
                                     L(14), T("END "), L(42)}));
    // An entry stores its six properties even when they are zero.
    TAlbumEntry entry;
    const auto noName = Join({T("NFSN"), L(17), B({0}), L(0), L(17)});
    const FileTypePtr none;
    const auto noType = Join({T("TYPE"), L(18), B({0}), B({0}), L(0), L(18)});
    EXPECT_EQ(Written(entry), Join({T("IMGE"), L(16 + 17 + 18 + 64), noName, noType, T("SIZE"), L(16), L(0), L(16),
                                    T("CREA"), L(16), L(0), L(16), T("MODF"), L(16), L(0), L(16), T("INDX"), L(16),
                                    L(0), L(16), T("END "), L(16 + 17 + 18 + 64)}));
}

TEST_F(AlbumFile, AnAlbumRoundTripsByteForByteAndInTheOtherOrder)
{
    auto album = Sample();
    const auto bytes = Written(*album);
    TAlbum back;
    ASSERT_EQ(Load(bytes, back), 0);
    EXPECT_EQ(Written(back), bytes);
    ASSERT_EQ(back.ChildCount(), 2u);
    TAlbumNode* trips = back.ChildAt(0)->ChildAt(0);
    EXPECT_STREQ(trips->GetTitle().CStr(), "Trips");
    EXPECT_TRUE(trips->IsOpen());
    auto* b = static_cast<TAlbumEntry*>(trips->ChildAt(1));
    EXPECT_TRUE(b->GetFileName().Equals(NFSName(Path("b.jpg").c_str())));
    EXPECT_EQ(b->GetFileSize(), 1234);
    EXPECT_EQ(b->GetThumbnailPosition(), 32);
    EXPECT_TRUE(b->IsOpen());
    EXPECT_TRUE(b->TakePendingOpen());
    EXPECT_FALSE(static_cast<TAlbumEntry*>(trips->ChildAt(0))->IsOpen());

    // The same album from a machine of the other byte order: every integer reversed, texts not.
    auto other = Sample();
    std::vector<unsigned char> swapped;
    {
        SmartPtr<DataStream> s = OpenStream(Path("big"), FileDataStream::kCreateTruncate);
        SetSwapped(*s, true);
        ASSERT_EQ(other->Write(*s, nullptr), 0);
        s->Close();
        swapped = Bytes("big");
    }
    EXPECT_EQ(std::vector<unsigned char>(swapped.begin(), swapped.begin() + 4), S("ALBM"));
    TAlbum fromBig;
    ASSERT_EQ(Load(swapped, fromBig), 0);
    EXPECT_EQ(Written(fromBig), bytes);
}

// Every name the system allows comes back from the album file as it was: ":" within or at the end
// of a name, "\\", a line break, a leading "-", bytes that are no UTF-8.
TEST_F(AlbumFile, EveryFileNameComesBackFromTheAlbum)
{
    const std::string names[] = {"shot 10:00:00.jpg", "ends in:", "back\\slash\\", "two\\:", "line\nbreak.jpg",
                                 "-leading dash.jpg", "bad \xff\xfe utf-8.jpg"};
    TAlbum album;
    auto* tab = new TAlbumTab(String("Images"));
    album.InsertAfter(tab, nullptr);
    const FileTypePtr jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
    TAlbumNode* last = nullptr;
    for (const std::string& name : names) {
        Put(name.c_str(), {1});
        auto* e = new TAlbumEntry(FicNom(NFSName(Path(name.c_str()).c_str()), jpeg));
        tab->InsertAfter(e, last);
        last = e;
    }
    const auto bytes = Written(album);
    TAlbum back;
    ASSERT_EQ(Load(bytes, back), 0);
    EXPECT_EQ(Written(back), bytes);
    ASSERT_EQ(back.ChildAt(0)->ChildCount(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const NFSName n = static_cast<TAlbumEntry*>(back.ChildAt(0)->ChildAt(i))->GetFileName();
        ASSERT_FALSE(n.IsNull()) << names[i];
        MBString path;
        n->GetNativePath(path);
        EXPECT_EQ(std::string(path.CStr(), path.ByteLength()), Path(names[i].c_str()));
        EXPECT_TRUE(n->Exists()) << names[i];
    }
}

// Sizes worked out for one write are not kept for the next: a change deep in the tree after a
// write shows in every enclosing record's size.
TEST_F(AlbumFile, AChangeAfterAWriteShowsInTheNextWrite)
{
    auto album = Sample();
    Written(*album);
    TAlbumNode* trips = album->ChildAt(0)->ChildAt(0);
    trips->SetTitle(String("Summer trips"));
    trips->InsertAfter(new TAlbumEntry(FicNom(NFSName(Path("c.jpg").c_str()),
                                              FileTypePtr::ConstructFromCode(TypeCode("JPEG")))),
                       trips->ChildAt(1));
    const auto bytes = Written(*album);
    TAlbum back;
    ASSERT_EQ(Load(bytes, back), 0);
    EXPECT_EQ(Written(back), bytes);
    EXPECT_STREQ(back.ChildAt(0)->ChildAt(0)->GetTitle().CStr(), "Summer trips");
    EXPECT_EQ(back.ChildAt(0)->ChildAt(0)->ChildCount(), 3u);
}

// An entry's type record goes back to the file as it was read, whatever type the code stands for
// here: the JPEG variant, a known code with another name or extension, a code unknown here, none.
TEST_F(AlbumFile, ATypeRecordIsWrittenAsItWasRead)
{
    struct Case {
        const char* name;
        const char* extension;
        const char (&code)[5];
    };
    const Case cases[] = {{"JPEG Image", "jpg", "JPG2"}, {"JPEG Image", "jpeg", "JPEG"}, {"Picture", "png", "PNGf"},
                          {"", "", "MLPI"},                {"Odd kind", "odd", "Zz9!"},  {"", "", "????"}};
    for (const Case& c : cases) {
        const auto type = Join({T("TYPE"), L(int32_t(16 + Text(c.name).size() + Text(c.extension).size())),
                                Text(c.name), Text(c.extension), T(c.code),
                                L(int32_t(16 + Text(c.name).size() + Text(c.extension).size()))});
        const auto entryBody = Join({T("NFSN"), L(17), B({0}), L(0), L(17), type, T("SIZE"), L(16), L(7), L(16),
                                     T("CREA"), L(16), L(0), L(16), T("MODF"), L(16), L(0), L(16), T("INDX"), L(16),
                                     L(0), L(16)});
        const int32_t entrySize = int32_t(8 + entryBody.size() + 8);
        const auto entry = Join({T("IMGE"), L(entrySize), entryBody, T("END "), L(entrySize)});
        const int32_t albumSize = int32_t(8 + entry.size() + 8);
        const auto bytes = Join({T("ALBM"), L(albumSize), entry, T("END "), L(albumSize)});
        TAlbum album;
        ASSERT_EQ(Load(bytes, album), 0) << c.code;
        EXPECT_EQ(Written(album), bytes) << c.name << " " << c.extension << " " << c.code;
    }
}

TEST_F(AlbumFile, UnknownChildrenAreKeptAndAFileRecordBecomesAName)
{
    const auto unknown = Join({T("XTRA"), L(20), B({1, 2, 3, 4, 5, 6, 7, 8}), L(20)});
    const auto folder = Join({T("FLDR"), L(16 + 20), unknown, T("END "), L(16 + 20)});
    const auto tab = Join({T("TAB "), L(16 + 36), folder, T("END "), L(16 + 36)});
    const auto file = Join({T("ALBM"), L(16 + 52), tab, T("END "), L(16 + 52)});
    TAlbum album;
    ASSERT_EQ(Load(file, album), 0);
    EXPECT_EQ(Written(album), file);
    EXPECT_EQ(album.FindNextEntry(~0, nullptr, AcceptAllTest::Get(), AcceptAllTest::Get(), nullptr), &album);
    // No search ever returns the opaque record.
    TAlbumNode* f = album.ChildAt(0)->ChildAt(0);
    EXPECT_EQ(f->FindNextEntry(~0, f, AcceptAllTest::Get(), AcceptAllTest::Get()), nullptr);

    const std::string path = PathText(NFSName(Path("c.jpg").c_str())).CStr();
    const int32_t fileRec = int32_t(12 + path.size() + 1);
    const auto entry = Join({T("IMGE"), L(16 + fileRec), T("FILE"), L(fileRec), Text(path.c_str()), L(fileRec),
                             T("END "), L(16 + fileRec)});
    const auto withEntry = Join({T("ALBM"), L(16 + 16 + fileRec), entry, T("END "), L(16 + 16 + fileRec)});
    TAlbum a2;
    ASSERT_EQ(Load(withEntry, a2), 0);
    auto* e = static_cast<TAlbumEntry*>(a2.ChildAt(0));
    EXPECT_TRUE(e->GetFileName().Equals(NFSName(Path("c.jpg").c_str())));
    const auto again = Written(a2);
    EXPECT_EQ(std::vector<unsigned char>(again.begin() + 8, again.begin() + 12), T("IMGE"));
    EXPECT_EQ(std::vector<unsigned char>(again.begin() + 16, again.begin() + 20), T("NFSN"));
}

TEST_F(AlbumFile, ADamagedFileFailsAndKeepsWhatWasRead)
{
    auto album = Sample();
    const auto bytes = Written(*album);
    // Cut inside the second photo, and a trailer that lies.
    std::vector<unsigned char> cut(bytes.begin(), bytes.end() - 60);
    TAlbum partial;
    EXPECT_EQ(Load(cut, partial), 1);
    ASSERT_GE(partial.ChildCount(), 1u);
    EXPECT_EQ(partial.ChildAt(0)->ChildAt(0)->ChildCount(), 2u);
    auto lying = bytes;
    lying[lying.size() - 1] ^= 1;
    TAlbum l;
    EXPECT_EQ(Load(lying, l), 1);
    TAlbum none;
    EXPECT_EQ(Load(S("JUNKJUNKJUNK"), none), 2);
    EXPECT_EQ(Load({}, none), 2);
}

TEST_F(AlbumFile, SearchesVisitTheTreeInOrder)
{
    auto album = Sample();
    TAlbumNode* images = album->ChildAt(0);
    TAlbumNode* trips = images->ChildAt(0);
    // Every entry once, in pre-order.
    std::vector<TAlbumNode*> entries;
    for (TAlbumNode* e = nullptr;
         (e = album->FindNextEntry(kEntryKind, e, AcceptAllTest::Get(), AcceptAllTest::Get())) != nullptr;)
        entries.push_back(e);
    EXPECT_EQ(entries, (std::vector<TAlbumNode*>{trips->ChildAt(0), trips->ChildAt(1)}));
    // The open entry and its parent.
    TAlbumNode* parent = nullptr;
    EXPECT_EQ(album->FindNextEntry(kEntryKind, nullptr, IsOpenTest::Get(), IsOpenTest::Get(), &parent),
              trips->ChildAt(1));
    EXPECT_EQ(parent, trips);
    // A closed start ends a search that descends through open nodes only.
    EXPECT_EQ(album->FindNextEntry(kEntryKind, album->ChildAt(1), IsOpenTest::Get(), IsOpenTest::Get()), nullptr);
    EXPECT_EQ(album->FindNextEntry(kTabKind, nullptr, AcceptAllTest::Get(), TitleTest(String("Projects"))),
              album->ChildAt(1));
    // Clearing clears the tree; setting marks one node, seen from the root.
    album->SetModified(false);
    EXPECT_FALSE(album->IsModified());
    trips->SetModified(true);
    EXPECT_TRUE(album->IsModified());
    EXPECT_FALSE(trips->ChildAt(0)->IsModified());
    // Insertion at the ends.
    auto* first = new TAlbumFolder(String("first"));
    auto* last = new TAlbumFolder(String("last"));
    images->InsertBefore(first, nullptr);
    images->InsertAfter(last, nullptr);
    EXPECT_EQ(images->ChildAt(0), first);
    EXPECT_EQ(images->ChildAt(images->ChildCount() - 1), last);
}

}  // namespace
