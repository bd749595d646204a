/*
 * Builds the world a Gallery test runs in and takes it down again in reverse. SetUp points
 * XDG_DATA_HOME at a new folder and installs the solid-colour maker in the global slots before it
 * creates the document, so the document starts with both in place. Data, Read, Write and Exists
 * work on files in the "Tessaly" folder below it, while Photo puts its files directly in the
 * temporary folder. Album helpers hand their nodes to the album tree and return plain pointers for
 * the test to use.
 */
#pragma once
// A started application with a Gallery document whose writable data folder is a fresh temporary
// folder, a thumbnail maker that paints solid colours, and helpers to build albums.
#include <stdlib.h>

#include <memory>
#include <string>

#include "GalleryBytes.h"
#include "gallery/AlbumActions.h"
#include "gallery/AlbumDoc.h"
#include "projectwin/CommandFixture.h"

class GalleryTest : public QueueTest {
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        char tmpl[] = "/tmp/tessaly-gallery-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        slots_ = GetGallerySlots();
        GetGallerySlots() = GallerySlots();
        GetGallerySlots().thumbnailMaker = &maker_;
        doc_ = new TAlbumDoc(app_);
    }
    void TearDown() override
    {
        // The document goes first, while the slots it was created with still point at maker_, a
        // member of this fixture.
        delete doc_;
        GetGallerySlots() = slots_;
        QueueTest::TearDown();
        const std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << cmd;
    }
    std::string Data(const char* name) const { return dir_ + "/Tessaly/" + name; }
    std::vector<unsigned char> Read(const char* name) const
    {
        // A missing file gives an empty vector, just as an empty file does; Exists tells them
        // apart.
        std::ifstream in(Data(name), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const char* name, const std::vector<unsigned char>& bytes) const
    {
        mkdir((dir_ + "/Tessaly").c_str(), 0700);
        std::ofstream out(Data(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    bool Exists(const char* name) const { return access(Data(name).c_str(), F_OK) == 0; }
    NFSName Photo(const char* name)
    {
        const std::string p = dir_ + "/" + name;
        // The unnamed stream closes at the end of this statement, so the bytes are written out
        // before the name is refreshed.
        std::ofstream(p, std::ios::binary) << "photo bytes of " << name;
        NFSName n(p.c_str());
        n->Refresh();
        return n;
    }
    // An open "Images" tab holding an open folder of the given title; answers the folder.
    TAlbumNode* ImagesFolder(const char* title)
    {
        TAlbum& album = doc_->GetAlbum();
        TAlbumNode* tab = doc_->FindImagesTab();
        // Only a newly made tab is opened; one that a test has closed stays closed.
        if (!tab) {
            tab = new TAlbumTab(String("Images"));
            album.InsertAfter(tab, nullptr);
            tab->SetOpen(true);
        }
        auto* folder = new TAlbumFolder(String(title));
        tab->InsertAfter(folder, nullptr);
        return folder;
    }
    TAlbumEntry* AddEntry(TAlbumNode* folder, const char* name)
    {
        auto* e = new TAlbumEntry(FicNom(Photo(name), FileTypePtr::ConstructFromCode(TypeCode("JPEG"))));
        folder->InsertAfter(e, nullptr);
        return e;
    }
    std::string UndoTitle()
    {
        RWCString s;
        doc_->GetUndoName(s);
        return s.data();
    }

    std::string dir_;
    TAlbumDoc* doc_ = nullptr;
    SolidThumbnails maker_;
    GallerySlots slots_;
};
