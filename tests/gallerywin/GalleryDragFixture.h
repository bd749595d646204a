#pragma once
// A Gallery document shown in a window with a folder list and an image list (plain views that
// start Gallery drags when pressed, as the Gallery window's item views do), the application's drag
// manager, and pointer input through the toolkit.
#include <memory>
#include <string>
#include <vector>

#include "framework/core/CWindow.h"
#include "framework/views/PointerCapture.h"
#include "framework/core/CController.h"
#include "exchange/transfer/DragManager.h"
#include "gallery/GalleryFixture.h"
#include "gallerywin/GalleryDragSource.h"
#include "gallerywin/GalleryDropTarget.h"
#include "xvt/xvt_native.h"
#include "xvt/xvt_test.h"

namespace gallerytest {

// An item of a list: a view of an album node that starts a drag when pressed.
class ItemView : public CView, public TAlbumNodeView {
public:
    ItemView(CSubview* list, const CRect& frame, TAlbumNode* node, uint32_t kind, std::vector<std::string>* clicks)
        : CView(list, frame), node_(node), kind_(kind), clicks_(clicks)
    {
        if (kind == kGalleryFolderKind)
            site_ = std::make_unique<TFolderViewDropSite>(this, TheDragManager(), [node] { return node; });
    }
    void ShowOpen(bool) override {}
    CRect FrameInContainer() const override { return GetFrame(); }
    void SelectionClick(short, short shift, short control) override
    {
        clicks_->push_back(std::string(node_->GetTitle().CStr()) + (shift ? " shift" : "") + (control ? " ctrl" : ""));
    }
    void MouseDown(CPoint p, short button, short shift, short control) override;
    TAlbumNode* Node() const { return node_; }

private:
    TAlbumNode* node_;
    uint32_t kind_;
    std::vector<std::string>* clicks_;
    std::unique_ptr<TFolderViewDropSite> site_;
};

// A list of item views in rows; the insertion entry is the last item whose left edge lies left of
// the point in its row, or above.
class ListView : public CSubview, public TAlbumViewContainer, public GalleryInsertionSite {
public:
    ListView(CSubview* window, const CRect& frame, int mask, std::vector<std::string>* clicks)
        : CSubview(window, frame), mask_(mask), clicks_(clicks)
    {
    }
    int KindMask() const override { return mask_; }
    TAlbumNodeView* MakeView(TAlbumNode* node) override
    {
        auto* v = new ItemView(this, CRect(0, 0, 100, 90), node,
                               mask_ == kFolderKind ? kGalleryFolderKind : kGalleryImagesKind, clicks_);
        v->Show();
        return v;
    }
    // Items in rows of four, 100 by 90 with gaps of 10.
    void Add(TAlbumNodeView* view) override
    {
        const int i = int(items_.size());
        auto* v = static_cast<ItemView*>(view);
        v->SetFrame(CRect(10 + (i % 4) * 110, 10 + (i / 4) * 100, 10 + (i % 4) * 110 + 100, 10 + (i / 4) * 100 + 90));
        items_.push_back(v);
    }
    CView* InsertionView() override { return this; }
    TAlbumNode* InsertionEntryAt(const CPoint& p) override
    {
        TAlbumNode* after = nullptr;
        for (ItemView* v : items_) {
            const CRect f = v->GetFrame();
            if (f.top > p.y || (f.bottom > p.y && f.left > p.x))
                break;
            after = v->Node();
        }
        return after;
    }
    // The views of the node's children (the nodes delete their views); none without a node.
    void Fill(TAlbumNode* node)
    {
        items_.clear();
        if (node)
            for (TAlbumNode* c : node->Children())
                c->AttachView(*this);
    }
    ItemView* Item(size_t i) const { return items_.at(i); }

private:
    int mask_;
    std::vector<std::string>* clicks_;
    std::vector<ItemView*> items_;
};

class GalleryDragTest : public GalleryTest {
protected:
    void SetUp() override
    {
        GalleryTest::SetUp();
        InstallDragManager();
        doc_->LoadGallery();
        window_ = new PointerCapture<CWindow>(doc_, CRect(40, 40, 520, 440), CString("Gallery"));
        folders_ = new ListView(window_, CRect(0, 0, 480, 110), kFolderKind, &clicks_);
        images_ = new ListView(window_, CRect(0, 120, 480, 400), kEntryKind, &clicks_);
        folders_->Show();
        images_->Show();
        window_->Show();
        folderTarget_ = std::make_unique<Target>(folders_, true);
        // The document's refresh (its controller's update) shows the open tab's folders and the
        // open folder's photos.
        Current() = this;
        ASSERT_NE(doc_->GetController(), nullptr);
        doc_->GetController()->AddDependent(&refresher_);
        imageTarget_ = std::make_unique<TVerticalScrollDropTarget>(images_, TheDragManager(), images_);
        xvt_test::Settle();
    }
    void TearDown() override
    {
        if (CController* c = doc_->GetController())
            c->RemoveDependent(&refresher_);
        GalleryDragSource::EndAll();
        folderTarget_.reset();
        imageTarget_.reset();
        // The nodes delete their views; the lists go with the window.
        for (TAlbumNode* n = nullptr; (n = doc_->GetAlbum().FindNextEntry(kAnyNodeKind, n, AcceptAllTest::Get(),
                                                                            AcceptAllTest::Get()));)
            n->DeleteView();
        window_->Close();
        RemoveDragManager();
        GalleryTest::TearDown();
    }
    WINDOW Win() const { return window_->GetXVTWindow(); }
    static GalleryDragTest*& Current()
    {
        static GalleryDragTest* current = nullptr;
        return current;
    }
    void Refill()
    {
        folders_->Fill(doc_->GetOpenTab());
        images_->Fill(doc_->GetOpenFolder());
    }
    // The centre of a view in window coordinates.
    static CPoint Centre(CView* v)
    {
        const CRect g = v->GetGlobalFrame();
        return CPoint((g.left + g.right) / 2, (g.top + g.bottom) / 2);
    }
    static void Keys(bool shift, bool control)
    {
        xvt_native_set_key(VK_SHIFT, shift);
        xvt_native_set_key(VK_CONTROL, control);
    }
    void Press(const CPoint& p, bool shift = false, bool control = false)
    {
        Keys(shift, control);
        xvt_test::MouseDown(Win(), int(p.x), int(p.y), 0, shift, control);
    }
    void Release(const CPoint& p, bool shift = false, bool control = false)
    {
        Keys(shift, control);
        xvt_test::MouseUp(Win(), int(p.x), int(p.y), 0, shift, control);
        xvt_test::Settle();
        // The drop's action runs from the application's queue.
        app_->ProcessQueuedMessages();
        Keys(false, false);
    }
    void Drag(const CPoint& a, const CPoint& b, bool control = false)
    {
        Press(a, false, control);
        for (int i = 1; i <= 4; ++i) {
            Keys(false, control);
            xvt_test::MouseMove(Win(), int(a.x + (b.x - a.x) * i / 4), int(a.y + (b.y - a.y) * i / 4), false, control);
        }
        Release(b, false, control);
    }
    std::vector<std::string> Titles(TAlbumNode* node)
    {
        std::vector<std::string> out;
        for (TAlbumNode* n : node->Children())
            out.push_back(n->GetTitle().CStr());
        return out;
    }
    int Shown(const char* text)
    {
        int n = 0;
        for (const auto& s : xvt_test::ShownDialogs())
            n += s.text.find(text) != std::string::npos;
        return n;
    }

    // The folder list's target takes folders only.
    struct Target : GalleryDropTarget {
        Target(ListView* list, bool folders) : GalleryDropTarget(list, TheDragManager(), list), folders(folders) {}
        bool AcceptsKind(uint32_t kind) override { return AcceptsGalleryKind(Document(), GetManager(), kind, folders); }
        bool folders;
    };

    // Refills the lists when the document's controller tells its dependents (while refreshing is on).
    struct Refresher : CNotifier {
        void DoNotify(long, long, CObjectRWC*) override
        {
            if (on)
                Current()->Refill();
        }
        bool on = true;
    };

    Refresher refresher_;
    CWindow* window_ = nullptr;
    ListView* folders_ = nullptr;
    ListView* images_ = nullptr;
    std::unique_ptr<Target> folderTarget_;
    std::unique_ptr<TVerticalScrollDropTarget> imageTarget_;
    std::vector<std::string> clicks_;
};

inline void ItemView::MouseDown(CPoint p, short button, short shift, short control)
{
    CView::MouseDown(p, button, shift, control);
    auto* window = dynamic_cast<CWindow*>(GetWindow());
    auto* doc = window ? dynamic_cast<TAlbumDoc*>(window->GetDocument()) : nullptr;
    CSubview* list = GetEnclosure();
    if (!doc || !list || !TheDragManager() || TheDragManager()->GetSource())
        return;
    const CRect g = GetGlobalFrame();
    const CRect lg = list->GetGlobalFrame();
    // p is local to this view; the drag runs in the list's coordinates.
    const CPoint at(p.x + g.left - lg.left, p.y + g.top - lg.top);
    const CRect f = GetFrame();
    // A plain press on a photo that is not selected selects it alone.
    if (kind_ == kGalleryImagesKind && !shift && !control && !node_->IsOpen() && doc->GetOpenFolder()) {
        CloseOpenNodes(*doc->GetOpenFolder(), kEntryKind);
        node_->SetOpen(true);
    }
    TAlbumNode* tab = doc->GetOpenTab();
    TAlbumNode* source = kind_ == kGalleryFolderKind ? tab : doc->GetOpenFolder();
    const bool fromProjects = tab && tab->GetTitle() == String("Projects");
    auto* record = new GalleryDragRecord(doc, node_, source, fromProjects,
                                         CRect(f.left - at.x, f.top - at.y, f.right - at.x, f.bottom - at.y), kind_);
    if (kind_ == kGalleryImagesKind)
        record->AddSelectedEntries();
    GalleryDragSource::Begin(this, list, TheDragManager(), record, at, button, shift, control);
}

}  // namespace gallerytest
