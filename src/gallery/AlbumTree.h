#pragma once
// The album tree: an album holds tabs, a tab folders, a folder entries naming photo and project
// files. Every node is a typed record: properties ("OPND", "TITL", and an entry's "NFSN", "TYPE",
// "SIZE", "CREA", "MODF", "INDX"), then its children, then the bare tag "END ". Children of kinds
// the reader does not know are kept whole and written back unchanged.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/FicNom.h"
#include "gallery/EntryDrawing.h"
#include "gallery/GalleryItemModel.h"
#include "gallery/GalleryRecords.h"
#include "power/CGeometry.h"
#include "gallery/ThumbnailFile.h"
#include "rw/RWOrdered.h"

class TAlbumNode;
class TAlbumEntry;
class TGalleryFileStore;

// Whoever queued an entry's drawing draws it when its turn comes (the Gallery document).
class TEntryDrawHost {
public:
    virtual ~TEntryDrawHost() = default;
    virtual void DrawQueuedEntry(TAlbumEntry& entry, int16_t width, int16_t height) = 0;
};

// Kind bits of the nodes.
enum : int { kAnyNodeKind = 1, kTabKind = 2, kFolderKind = 4, kEntryKind = 8 };

// A node's view in the Gallery window, as the tree drives it.
class TAlbumNodeView {
public:
    virtual ~TAlbumNodeView() = default;
    virtual void ShowOpen(bool open) = 0;
    virtual void StartTitleEdit() {}
    virtual void Redraw() {}
    virtual bool HasFrame() const { return true; }
    // The view's frame in its container's coordinates.
    virtual CRect FrameInContainer() const { return CRect(); }
    // A selection click on the view (a press released in place), with the press's keys.
    virtual void SelectionClick(short button, short shift, short control)
    {
        (void)button;
        (void)shift;
        (void)control;
    }
};

// A container of node views (the Gallery window's folder and image lists).
class TAlbumViewContainer {
public:
    virtual ~TAlbumViewContainer() = default;
    virtual int KindMask() const = 0;
    virtual TAlbumNodeView* MakeView(TAlbumNode* node) = 0;
    virtual void Add(TAlbumNodeView* view) = 0;
    virtual void BeginNesting() {}
    virtual void EndNesting() {}
    virtual void Refresh(TAlbumNodeView* view) { view->Redraw(); }
    virtual void BringIntoView(TAlbumNodeView*) {}
    // Places a node that has no view in the layout without making one (it lies far from sight);
    // false: the node gets its view as usual. Open nodes and nodes to be shown always get one.
    virtual bool PlaceWithoutView(TAlbumNode*) { return false; }
};

class TAlbumNodeTest {
public:
    virtual ~TAlbumNodeTest() = default;
    virtual bool Test(const TAlbumNode* node) const = 0;
    // Passes open nodes only (a walk skips the children of a node that has none open).
    virtual bool OpenOnly() const { return false; }
};

class AcceptAllTest : public TAlbumNodeTest {
public:
    bool Test(const TAlbumNode*) const override { return true; }
    static AcceptAllTest& Get();
};

class RejectAllTest : public TAlbumNodeTest {
public:
    bool Test(const TAlbumNode*) const override { return false; }
    static RejectAllTest& Get();
};

class IsOpenTest : public TAlbumNodeTest {
public:
    bool Test(const TAlbumNode* node) const override;
    bool OpenOnly() const override { return true; }
    static IsOpenTest& Get();
};

class TitleTest : public TAlbumNodeTest {
public:
    explicit TitleTest(const String& title) : title_(title) {}
    bool Test(const TAlbumNode* node) const override;

private:
    String title_;
};

class TAlbumNode : public TStreamRecord, public GalleryItemModel {
public:
    explicit TAlbumNode(const String& title = String()) : title_(title) {}
    ~TAlbumNode() override;

    int32_t Size(DataStream* context) override;
    TStreamRecord* CreateChild(uint32_t tag) override;
    int ReadBody(DataStream& s) override;
    // Each node's size is worked out once for the whole write (not again for every enclosing node).
    int Write(DataStream& s, DataStream* context) override;
    int WriteBody(DataStream& s, DataStream* context) override;

    virtual void ReleaseThumbnails(TGalleryFileStore& store);
    virtual void SetTitle(const String& title);
    virtual String GetTitle() const { return title_; }
    virtual TAlbumNode* FindChildByTitle(const String& title) const;
    virtual void SetModified(bool flag);
    virtual bool IsModified() const;
    virtual void SetOpen(bool flag);
    virtual void SetPortableNames(bool flag);
    virtual bool IsOpen() const { return open_; }
    virtual bool IsPortableNames() const { return portableNames_; }
    virtual bool IsKind(int mask) const { return (mask & kAnyNodeKind) != 0; }
    virtual void BuildViews(TAlbumViewContainer& container);
    virtual void AttachView(TAlbumViewContainer& container);
    virtual void RefreshViews(TAlbumViewContainer& container);
    virtual void RefreshView(TAlbumViewContainer& container);
    virtual TAlbumNodeView* CreateView(TAlbumViewContainer& container);
    // The node's view, made in the container when it has none.
    TAlbumNodeView* MakeOwnView(TAlbumViewContainer& container)
    {
        if (!view_)
            view_ = CreateView(container);
        return view_;
    }
    virtual void DeleteDescendantViews();
    virtual void DeleteView();
    virtual void ForgetView() { view_ = nullptr; }
    virtual TAlbumNodeView* GetView() const { return view_; }

    // GalleryItemModel: the name is the title, selected is open, the view going is forgotten.
    void SetName(const std::string& name) override { SetTitle(String(name.c_str())); }
    std::string GetName() const override { return GetTitle().CStr(); }
    void SetSelected(bool selected) override { SetOpen(selected); }
    bool IsSelected() const override { return IsOpen(); }
    void Detach() override { ForgetView(); }
    virtual int ReadProperty(uint32_t tag, DataStream& s);

    // The children, in display and file order; the node owns them.
    RWOrdered& GetEntries() { return children_; }
    size_t ChildCount() const { return children_.entries(); }
    TAlbumNode* ChildAt(size_t i) const { return static_cast<TAlbumNode*>(children_.at(i)); }
    // A copy of the children list, for walks that may change it.
    std::vector<TAlbumNode*> Children() const;
    int IndexOf(const TAlbumNode* child) const;
    void InsertAt(TAlbumNode* child, size_t index);
    void InsertBefore(TAlbumNode* child, const TAlbumNode* before);
    void InsertAfter(TAlbumNode* child, const TAlbumNode* after);
    void Remove(TAlbumNode* child);
    // A node just made (its view starts the title edit when placed), or read open (its view is
    // only brought into sight).
    void MarkPendingOpen(bool editTitle = true)
    {
        pendingOpen_ = true;
        pendingEdit_ = editTitle;
    }
    bool TakePendingOpen(bool* editTitle = nullptr);
    TAlbumNode* FindNextEntry(int mask, TAlbumNode* start, const TAlbumNodeTest& descend,
                              const TAlbumNodeTest& match, TAlbumNode** parent = nullptr);

protected:
    // The properties an entry writes before the node's own.
    virtual int WriteProperties(DataStream&, DataStream*) { return 0; }
    void KeepSizes(DataStream* context);
    void ForgetSizes();
    virtual int32_t PropertiesSize(DataStream*) { return 0; }

private:
    TAlbumNode* Visit(int mask, TAlbumNode*& cursor, const TAlbumNodeTest& descend, const TAlbumNodeTest& match,
                      TAlbumNode** parent);

    TAlbumNodeView* view_ = nullptr;
    RWOrdered children_;
    // Takes the node out of its parent's list of open children.
    void LeaveOpenList();
    // A child's index when it lies within `radius` places of where it was last seen, else -1.
    int IndexNear(const TAlbumNode* child, size_t radius) const;

    // The node whose children list took this one in, its place there when last seen (a hint: the
    // list moves), and the open nodes among those that it took in (every open child in the list
    // is one of them; a list changed directly, as an undo of a removal does, keeps them).
    TAlbumNode* parent_ = nullptr;
    mutable size_t indexHint_ = 0;
    std::vector<TAlbumNode*> openChildren_;
    String title_;
    bool modified_ = false;
    bool open_ = false;
    bool pendingOpen_ = false;
    bool pendingEdit_ = false;
    bool portableNames_ = false;
};

class TAlbum : public TAlbumNode {
public:
    using TAlbumNode::TAlbumNode;
    uint32_t Tag() const override { return FourCharCode("ALBM"); }
    int ReadProperty(uint32_t tag, DataStream& s) override;
};

class TAlbumTab : public TAlbumNode {
public:
    using TAlbumNode::TAlbumNode;
    uint32_t Tag() const override { return FourCharCode("TAB "); }
    bool IsKind(int mask) const override { return (mask & (kAnyNodeKind | kTabKind)) != 0; }
};

class TAlbumFolder : public TAlbumNode {
public:
    using TAlbumNode::TAlbumNode;
    uint32_t Tag() const override { return FourCharCode("FLDR"); }
    bool IsKind(int mask) const override { return (mask & (kAnyNodeKind | kFolderKind)) != 0; }
    TAlbumNodeView* CreateView(TAlbumViewContainer& container) override { return container.MakeView(this); }
};

// What a thumbnail is drawn into.
class TThumbnailTarget {
public:
    virtual ~TThumbnailTarget() = default;
    virtual void DrawImage(const TThumbnailImage& image, int x, int y) = 0;
};

// A copy of an entry's thumbnail into another database, optionally under a new name.
struct TThumbnailCopyRequest {
    int16_t width = 80, height = 80;
    TThumbnailFile* target = nullptr;
    NFSName newName;
};

class TAlbumEntry : public TAlbumNode, public DeferredDrawEntry {
public:
    TAlbumEntry() = default;
    // An entry for a file: titled with the file's own name.
    explicit TAlbumEntry(const FicNom& file);

    uint32_t Tag() const override { return FourCharCode("IMGE"); }
    bool IsKind(int mask) const override { return (mask & (kAnyNodeKind | kEntryKind)) != 0; }
    TAlbumNodeView* CreateView(TAlbumViewContainer& container) override { return container.MakeView(this); }
    int ReadProperty(uint32_t tag, DataStream& s) override;
    void ReleaseThumbnails(TGalleryFileStore& store) override;

    virtual bool DrawThumbnail(TThumbnailTarget& target, int16_t width, int16_t height, TGalleryFileStore& store);
    virtual bool CopyThumbnailTo(const TThumbnailCopyRequest& request, TGalleryFileStore& store);
    virtual void RefreshFileInfo();
    virtual bool IsPhoto() const;

    bool GetThumbnail(TGalleryFileStore& store, std::unique_ptr<TThumbnailImage>* image, int16_t width,
                      int16_t height, bool noCheck);
    void RefreshThumbnail(TGalleryFileStore& store, int16_t width, int16_t height);

    NFSName GetFileName() const { return name_; }
    FileTypePtr GetFileType() const { return type_; }
    void SetFileName(const NFSName& name) { name_ = name; }
    int32_t GetFileSize() const { return size_; }
    int32_t GetCreated() const { return created_; }
    int32_t GetModifiedTime() const { return modifiedTime_; }
    int32_t GetThumbnailPosition() const { return position_; }
    void SetThumbnailPosition(int32_t p) { position_ = p; }
    void SetFileFacts(int32_t size, int32_t created, int32_t modified)
    {
        size_ = size;
        created_ = created;
        modifiedTime_ = modified;
    }
    bool IsThumbnailStaleMark() const { return stale_; }

    // Queued drawing: the host that queued it draws the entry at the width and height kept.
    void SetDrawHost(TEntryDrawHost* host) { drawHost_ = host; }
    void DrawDeferred(int32_t first, int32_t width, int32_t height) override;

protected:
    int WriteProperties(DataStream& s, DataStream* context) override;
    int32_t PropertiesSize(DataStream* context) override;

private:
    TFileTypeRecord TypeRecord() const;

    NFSName name_;
    FileTypePtr type_;
    // The type record as the file held it: written back unchanged.
    TFileTypeRecord::Fields typeFields_;
    bool typeRead_ = false;
    int32_t size_ = 0;
    int32_t created_ = 0;
    int32_t modifiedTime_ = 0;
    int32_t position_ = 0;
    bool stale_ = false;
    TEntryDrawHost* drawHost_ = nullptr;
};

// A child record of a kind the reader does not know: its tag and body, kept as they were.
class TAlbumOpaqueRecord : public TAlbumNode {
public:
    explicit TAlbumOpaqueRecord(uint32_t tag) : tag_(tag) {}
    uint32_t Tag() const override { return tag_; }
    bool IsKind(int) const override { return false; }
    int Read(DataStream& s) override;
    int Write(DataStream& s, DataStream* context) override;
    int32_t Size(DataStream*) override { return int32_t(12 + body_.size()); }
    int ReadBody(DataStream&) override { return 0; }
    int WriteBody(DataStream&, DataStream*) override { return 0; }
    const std::vector<unsigned char>& GetBody() const { return body_; }

private:
    uint32_t tag_;
    std::vector<unsigned char> body_;
};

// Reads an album file's root from a stream (byte order recognised by the "ALBM" tag): 0 read,
// 1 a read that failed part way, 2 no album record at all (an empty or foreign file).
int ReadAlbumFile(TAlbum& album, DataStream& s);
