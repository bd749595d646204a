/*
 * Holds the album as a tree of nodes that are read and written as nested tagged records, searched
 * in list order and shown through views made on demand. A parent owns its children and also keeps
 * a second list of the open ones, so each change of the open flag or of the parent has to update
 * both. Reading builds children from their tags, and writing first fixes the size of every record
 * in the subtree. Entries at the leaves carry a file name, file facts and a position in the
 * thumbnail store, which they pass to the store to fetch, copy or release pictures.
 */
#include "gallery/AlbumTree.h"

#include <algorithm>
#include <new>

#include "gallery/GalleryFileStore.h"

namespace {

constexpr uint32_t kOpenTag = FourCharCode("OPND");
constexpr uint32_t kTitleTag = FourCharCode("TITL");
constexpr uint32_t kNameTag = FourCharCode("NFSN");
constexpr uint32_t kTypeTag = FourCharCode("TYPE");
constexpr uint32_t kSizeTag = FourCharCode("SIZE");
constexpr uint32_t kCreatedTag = FourCharCode("CREA");
constexpr uint32_t kModifiedTag = FourCharCode("MODF");
constexpr uint32_t kIndexTag = FourCharCode("INDX");
constexpr uint32_t kPathTag = FourCharCode("FILE");

// The album's own nesting is four deep; a file nesting far deeper is refused rather than read
// with ever deeper recursion.
constexpr int kMaxDepth = 64;
int gReadDepth = 0;

// Counts one nested ReadBody for as long as it runs. Being a destructor, the decrement also
// happens on the early error returns, so a refused file leaves the count at 0 for the next read.
struct DepthGuard {
    DepthGuard() { ++gReadDepth; }
    ~DepthGuard() { --gReadDepth; }
};

}  // namespace

// ---- node tests ----

AcceptAllTest& AcceptAllTest::Get()
{
    static AcceptAllTest t;
    return t;
}

RejectAllTest& RejectAllTest::Get()
{
    static RejectAllTest t;
    return t;
}

IsOpenTest& IsOpenTest::Get()
{
    static IsOpenTest t;
    return t;
}

bool IsOpenTest::Test(const TAlbumNode* node) const { return node->IsOpen(); }

bool TitleTest::Test(const TAlbumNode* node) const { return node->GetTitle() == title_; }

// ---- nodes ----

TAlbumNode::~TAlbumNode()
{
    // Must come first, while parent_ is still set. A child deleted by its parent's destructor has
    // parent_ cleared already and leaves that parent's list alone.
    if (open_)
        LeaveOpenList();
    // Open children taken out of the list directly outlive it: they forget it.
    for (TAlbumNode* c : openChildren_)
        if (c->parent_ == this)
            c->parent_ = nullptr;
    openChildren_.clear();
    // Each child's parent_ is cleared before the delete so that its destructor does not reach back
    // into this half-destroyed node.
    while (children_.entries() > 0) {
        auto* child = static_cast<TAlbumNode*>(children_.removeLast());
        child->parent_ = nullptr;
        delete child;
    }
    delete view_;
}

int32_t TAlbumNode::Size(DataStream* context)
{
    if (cachedSize_ >= 0)
        return cachedSize_;
    // 16 is 12 bytes of record framing (tag, size, size repeated at the end) plus the 4-byte end
    // tag. The sum has to match what WriteBody puts out: an open node counts 12 more for its flag
    // record.
    int32_t size = 16 + PropertiesSize(context);
    size += TStringRecord(title_, kTitleTag).Size(context);
    if (open_)
        size += 12;
    for (auto* c : Children())
        size += c->Size(context);
    return size;
}

TStreamRecord* TAlbumNode::CreateChild(uint32_t tag)
{
    switch (tag) {
    case FourCharCode("ALBM"): return new (std::nothrow) TAlbum;
    case FourCharCode("TAB "): return new (std::nothrow) TAlbumTab;
    case FourCharCode("FLDR"): return new (std::nothrow) TAlbumFolder;
    case FourCharCode("IMGE"): return new (std::nothrow) TAlbumEntry;
    // A tag unknown here becomes a record that keeps its bytes, so it survives a load and a save.
    // Null therefore means only that memory ran out.
    default: return new (std::nothrow) TAlbumOpaqueRecord(tag);
    }
}

int TAlbumNode::ReadBody(DataStream& s)
{
    DepthGuard depth;
    // The 65th nested level fails here, before anything of its body is read.
    if (gReadDepth > kMaxDepth)
        return 1;
    for (;;) {
        int32_t tag = 0;
        if (ReadLong(s, tag))
            return 1;
        // The end tag goes through ReadProperty too, which accepts it without reading on; only
        // then does the loop stop.
        if (ReadProperty(uint32_t(tag), s))
            return 1;
        if (uint32_t(tag) == kEndTag)
            break;
    }
    // An album opened again shows its open nodes without starting a rename.
    if (open_)
        MarkPendingOpen(false);
    return 0;
}

int TAlbumNode::ReadProperty(uint32_t tag, DataStream& s)
{
    switch (tag) {
    case kEndTag: return 0;
    case kOpenTag: {
        TFlagRecord flag;
        const int failed = flag.Read(s);
        // While a child is being read it has no parent yet, so this sets the flag without entering
        // any open list; the parent enters it after the read.
        SetOpen(flag.GetFlag());
        return failed;
    }
    case kTitleTag: {
        TStringRecord text;
        if (text.Read(s))
            return 1;
        SetTitle(text.GetText());
        return 0;
    }
    default: {
        // The cast is unchecked: an override of CreateChild must return a TAlbumNode or a class
        // derived from it.
        auto* child = static_cast<TAlbumNode*>(CreateChild(tag));
        if (!child)
            return 1;
        const int failed = child->Read(s);
        // The child is taken over even when its read failed, so that the tree owns and later
        // deletes it. The open list is filled here because the child had no parent when its open
        // flag was read.
        children_.append(child);
        child->parent_ = this;
        child->indexHint_ = children_.entries() - 1;
        if (child->open_)
            openChildren_.push_back(child);
        return failed;
    }
    }
}

int TAlbumNode::Write(DataStream& s, DataStream* context)
{
    // A size is kept only while an enclosing Write runs. The outermost call measures the whole
    // subtree once, and nested calls come straight through here; otherwise each level would
    // measure everything below it again. The sizes are dropped afterwards because any later change
    // would make them wrong.
    if (cachedSize_ >= 0)
        return TStreamRecord::Write(s, context);
    KeepSizes(context);
    const int failed = TStreamRecord::Write(s, context);
    ForgetSizes();
    return failed;
}

void TAlbumNode::KeepSizes(DataStream* context)
{
    // Children come first, so that Size of this node adds up their kept values instead of walking
    // down again.
    for (auto* c : Children())
        c->KeepSizes(context);
    // Cleared first, or Size would hand back the old value.
    cachedSize_ = -1;
    cachedSize_ = Size(context);
}

void TAlbumNode::ForgetSizes()
{
    cachedSize_ = -1;
    for (auto* c : Children())
        c->ForgetSizes();
}

int TAlbumNode::WriteBody(DataStream& s, DataStream* context)
{
    // Later parts are still written after a failure, and the failures are gathered into one
    // result. The end tag must come last, since it is what stops the loop in ReadBody.
    int failed = WriteProperties(s, context);
    failed |= TFlagRecord(open_, kOpenTag).Write(s, context);
    failed |= TStringRecord(title_, kTitleTag).Write(s, context);
    for (auto* c : Children())
        failed |= c->Write(s, context);
    failed |= WriteLong(s, int32_t(kEndTag));
    return failed ? 1 : 0;
}

void TAlbumNode::ReleaseThumbnails(TGalleryFileStore& store)
{
    for (auto* c : Children())
        c->ReleaseThumbnails(store);
}

void TAlbumNode::SetTitle(const String& title)
{
    title_ = title;
    SetModified(true);
}

TAlbumNode* TAlbumNode::FindChildByTitle(const String& title) const
{
    // Looks at direct children only; with equal titles the first in the list wins.
    for (auto* c : Children())
        if (c->GetTitle() == title)
            return c;
    return nullptr;
}

void TAlbumNode::SetModified(bool flag)
{
    // Setting marks this node alone, while clearing reaches the whole subtree. Parents need no
    // notice of a change, because IsModified looks down through the descendants.
    modified_ = flag;
    if (!flag)
        for (auto* c : Children())
            c->SetModified(false);
}

bool TAlbumNode::IsModified() const
{
    if (modified_)
        return true;
    for (size_t i = 0; i < children_.entries(); ++i)
        if (ChildAt(i)->IsModified())
            return true;
    return false;
}

void TAlbumNode::SetOpen(bool flag)
{
    // Also keeps a node from being entered twice in its parent's open list.
    if (flag == open_)
        return;
    if (!flag) {
        // Closing removes the views below this node but not its own, which stays to show the
        // closed state.
        DeleteDescendantViews();
        // Closed before its view was placed (another node opened after it): nothing to show.
        pendingOpen_ = false;
        pendingEdit_ = false;
    }
    // New entries go to the end, so the open list is in order of opening, not in the order of
    // children_; Visit sorts it for that reason.
    if (flag && parent_)
        parent_->openChildren_.push_back(this);
    else if (!flag)
        LeaveOpenList();
    open_ = flag;
    if (view_)
        view_->ShowOpen(flag);
}

void TAlbumNode::SetPortableNames(bool flag)
{
    // Decides whether entries write a path name record or a file name record, and thus also their
    // size. It reaches the nodes present now; one inserted later keeps its own flag.
    portableNames_ = flag;
    for (auto* c : Children())
        c->SetPortableNames(flag);
}

void TAlbumNode::BuildViews(TAlbumViewContainer& container)
{
    // A node whose kind the container does not take gets no view, yet its children are still
    // offered if it is open. Children of a closed node are not visited.
    AttachView(container);
    if (open_ && children_.entries() > 0) {
        container.BeginNesting();
        for (auto* c : Children())
            c->BuildViews(container);
        container.EndNesting();
    }
}

void TAlbumNode::AttachView(TAlbumViewContainer& container)
{
    if (!IsKind(container.KindMask()))
        return;
    // Lets the container place a plain closed node without the cost of a view. An open node, or
    // one waiting to be shown as opened, needs a real view for the steps below.
    if (!view_ && !open_ && !pendingOpen_ && container.PlaceWithoutView(this))
        return;
    if (!view_)
        view_ = CreateView(container);
    if (!view_)
        return;
    container.Add(view_);
    // Taking the request clears it, so the scrolling and the title edit happen once and not at
    // each rebuild.
    if (bool editTitle = false; TakePendingOpen(&editTitle)) {
        if (editTitle)
            view_->StartTitleEdit();
        container.BringIntoView(view_);
    }
}

void TAlbumNode::RefreshViews(TAlbumViewContainer& container)
{
    RefreshView(container);
    if (open_)
        for (auto* c : Children())
            c->RefreshViews(container);
}

void TAlbumNode::RefreshView(TAlbumViewContainer& container)
{
    if (view_ && IsKind(container.KindMask()))
        container.Refresh(view_);
}

TAlbumNodeView* TAlbumNode::CreateView(TAlbumViewContainer&) { return nullptr; }

void TAlbumNode::DeleteDescendantViews()
{
    for (auto* c : Children()) {
        // Goes to the bottom first, so views of deeper nodes are deleted before those of the nodes
        // above them. This node's own view is left.
        c->DeleteDescendantViews();
        c->DeleteView();
    }
}

void TAlbumNode::DeleteView()
{
    delete view_;
    // Null lets AttachView make a new view later.
    view_ = nullptr;
}

void TAlbumNode::LeaveOpenList()
{
    // Needs the parent that lists the node, so callers run it before they change or clear parent_.
    if (!parent_)
        return;
    auto& list = parent_->openChildren_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

int TAlbumNode::IndexNear(const TAlbumNode* child, size_t radius) const
{
    const size_t n = children_.entries();
    if (!child || child->parent_ != this)
        return -1;
    // Outwards from where it was last seen: inserts and removals move it a little.
    const size_t hint = std::min(child->indexHint_, n);
    // With a hint of 10 the positions tested are 10, 11, 9, 12, 8 and so on. A hit becomes the new
    // hint; -1 means not within the radius, not necessarily absent.
    for (size_t d = 0; d <= radius; ++d) {
        const bool below = d > 0 && hint >= d, above = hint + d < n;
        if (!below && !above && hint + d >= n && hint < d)
            break;
        if (above && children_.at(hint + d) == child)
            return int(child->indexHint_ = hint + d);
        if (below && children_.at(hint - d) == child)
            return int(child->indexHint_ = hint - d);
    }
    return -1;
}

int TAlbumNode::IndexOf(const TAlbumNode* child) const
{
    if (const int near = IndexNear(child, 64); near >= 0)
        return near;
    // Falls back to the whole list for a child that moved more than 64 places, or one that stands
    // in the list while its parent_ names another node. In the latter case the hint is left alone,
    // as it belongs to the other parent.
    for (size_t i = 0; i < children_.entries(); ++i)
        if (children_.at(i) == child) {
            if (child->parent_ == this)
                child->indexHint_ = i;
            return int(i);
        }
    return -1;
}

void TAlbumNode::InsertAt(TAlbumNode* child, size_t index)
{
    // An index past the end appends. The child must already be out of a former parent's children_,
    // because every parent deletes the children it lists.
    index = std::min(index, children_.entries());
    children_.insertAt(index, child);
    child->indexHint_ = index;
    if (child->parent_ == this)
        return;  // listed already (taken out of the list directly)
    // Has to run before parent_ changes, as it finds the old open list through it.
    if (child->open_)
        child->LeaveOpenList();
    child->parent_ = this;
    if (child->open_)
        openChildren_.push_back(child);
}

void TAlbumNode::InsertBefore(TAlbumNode* child, const TAlbumNode* before)
{
    // With before at 3 the child takes 3 and before moves to 4. A null or unknown before puts the
    // child at the front.
    const int i = before ? IndexOf(before) : -1;
    InsertAt(child, i < 0 ? 0 : size_t(i));
}

void TAlbumNode::InsertAfter(TAlbumNode* child, const TAlbumNode* after)
{
    // With after at 3 the child lands at 4. A null or unknown after puts the child at the end.
    const int i = after ? IndexOf(after) : -1;
    InsertAt(child, i < 0 ? children_.entries() : size_t(i) + 1);
}

void TAlbumNode::Remove(TAlbumNode* child)
{
    const int i = IndexOf(child);
    if (i < 0)
        return;
    // The node is taken out, not deleted: the caller owns it from here on. A child that is not in
    // the list is ignored.
    children_.removeAt(size_t(i));
    if (child->parent_ == this) {
        if (child->open_)
            child->LeaveOpenList();
        child->parent_ = nullptr;
    }
}

bool TAlbumNode::TakePendingOpen(bool* editTitle)
{
    const bool was = pendingOpen_;
    // A title edit is reported only together with a pending opening.
    if (editTitle)
        *editTitle = was && pendingEdit_;
    pendingOpen_ = false;
    pendingEdit_ = false;
    return was;
}

TAlbumNode* TAlbumNode::FindNextEntry(int mask, TAlbumNode* start, const TAlbumNodeTest& descend,
                                      const TAlbumNodeTest& match, TAlbumNode** parent)
{
    if (parent)
        *parent = nullptr;
    // A null start gives the first match; passing each result back as start steps through all
    // matches, parents before their children. If the walk does not pass start, the result is null.
    TAlbumNode* cursor = start;
    return Visit(mask, cursor, descend, match, parent);
}

TAlbumNode* TAlbumNode::Visit(int mask, TAlbumNode*& cursor, const TAlbumNodeTest& descend,
                              const TAlbumNodeTest& match, TAlbumNode** parent)
{
    // The cursor is shared by the whole recursion. Until the start node has been reached and the
    // cursor cleared, nothing matches; the start node itself is not returned, but its children are
    // searched next.
    if (!cursor && IsKind(mask) && match.Test(this))
        return this;
    // This holds for the start node as well: if it fails the test, the cursor stays set and
    // nothing after it is found.
    if (!descend.Test(this))
        return nullptr;
    if (this == cursor)
        cursor = nullptr;
    // Only open nodes match and are entered (a closed child neither matches, nor is entered, nor
    // passes the cursor): the open children alone are walked, in list order.
    // One of them not found near its last place (the list was changed directly): the whole list
    // is walked.
    std::vector<std::pair<int, TAlbumNode*>> open;
    bool near = descend.OpenOnly() && match.OpenOnly();
    for (size_t k = 0; near && k < openChildren_.size(); ++k) {
        const int i = IndexNear(openChildren_[k], 64);
        near = i >= 0;
        open.emplace_back(i, openChildren_[k]);
    }
    if (near) {
        // Sorting by position turns the order of opening into list order, so this short way finds
        // the same node as the full walk.
        std::sort(open.begin(), open.end());
        for (const auto& [i, c] : open) {
            if (TAlbumNode* found = c->Visit(mask, cursor, descend, match, parent)) {
                // Only the innermost level sets it, so the caller gets the direct parent. It stays
                // null when the node the search began on is itself the match.
                if (parent && !*parent)
                    *parent = this;
                return found;
            }
        }
        return nullptr;
    }
    // The walk changes nothing: the children are not copied.
    for (size_t i = 0; i < children_.entries(); ++i) {
        if (TAlbumNode* found = ChildAt(i)->Visit(mask, cursor, descend, match, parent)) {
            if (parent && !*parent)
                *parent = this;
            return found;
        }
    }
    return nullptr;
}

// ---- the album ----

int TAlbum::ReadProperty(uint32_t tag, DataStream& s)
{
    if (tag == kNameTag) {
        // Read and dropped, so that the stream stands at the next tag.
        TFileNameRecord discarded;
        return discarded.Read(s);
    }
    return TAlbumNode::ReadProperty(tag, s);
}

int ReadAlbumFile(TAlbum& album, DataStream& s)
{
    // Returns 2 when the file does not begin as an album in either byte order, 1 when reading
    // fails part way, 0 when done. After a 1 the album holds what was read up to then.
    SetSwapped(s, false);
    if (!RecogniseByteOrder(s, album.Tag()))
        return 2;
    return album.Read(s) ? 1 : 0;
}

// ---- entries ----

TAlbumEntry::TAlbumEntry(const FicNom& file) : name_(static_cast<const NFSName&>(file)), type_(file.GetFileType())
{
    MBString own;
    if (!name_.IsNull())
        name_->Name(own);
    TAlbumNode::SetTitle(String(own));
    // SetTitle has just marked the node modified; a new entry starts out unmodified.
    TAlbumNode::SetModified(false);
}

int TAlbumEntry::ReadProperty(uint32_t tag, DataStream& s)
{
    switch (tag) {
    case kNameTag: {
        TFileNameRecord r;
        const int failed = r.Read(s);
        name_ = r.GetFileName();
        return failed;
    }
    case kPathTag: {
        TStringRecord r;
        if (r.Read(s))
            return 1;
        // An empty path gives a null name instead of a name made from nothing.
        name_ = r.GetText().IsEmpty() ? NFSName() : MakeFileName(r.GetText(), 0);
        return 0;
    }
    case kTypeTag: {
        TFileTypeRecord r;
        const int failed = r.Read(s);
        if (!failed) {
            // The fields are kept beside the type so that TypeRecord can write them back as they
            // were read.
            type_ = r.GetFileType();
            typeFields_ = r.GetFields();
            typeRead_ = true;
        }
        return failed;
    }
    case kSizeTag:
    case kCreatedTag:
    case kModifiedTag:
    case kIndexTag: {
        TLongRecord r;
        const int failed = r.Read(s);
        const int32_t v = r.GetValue();
        if (tag == kSizeTag)
            size_ = v;
        else if (tag == kCreatedTag)
            created_ = v;
        else if (tag == kModifiedTag)
            modifiedTime_ = v;
        else
            position_ = v;
        return failed;
    }
    default: return TAlbumNode::ReadProperty(tag, s);
    }
}

TFileTypeRecord TAlbumEntry::TypeRecord() const
{
    return typeRead_ ? TFileTypeRecord(type_, typeFields_, kTypeTag) : TFileTypeRecord(type_, kTypeTag);
}

int TAlbumEntry::WriteProperties(DataStream& s, DataStream* context)
{
    // The choice of name record must be the same as in PropertiesSize, or the size in the header
    // would not fit the body.
    int failed = IsPortableNames() ? TPathNameRecord(name_, kNameTag).Write(s, context)
                                   : TFileNameRecord(name_, kNameTag).Write(s, context);
    failed |= TypeRecord().Write(s, context);
    failed |= TLongRecord(size_, kSizeTag).Write(s, context);
    failed |= TLongRecord(created_, kCreatedTag).Write(s, context);
    failed |= TLongRecord(modifiedTime_, kModifiedTag).Write(s, context);
    failed |= TLongRecord(position_, kIndexTag).Write(s, context);
    return failed;
}

int32_t TAlbumEntry::PropertiesSize(DataStream* context)
{
    const int32_t name = IsPortableNames() ? TPathNameRecord(name_, kNameTag).Size(context)
                                           : TFileNameRecord(name_, kNameTag).Size(context);
    // The four long records take 16 bytes each: 12 of framing and 4 of value.
    return name + TypeRecord().Size(context) + 4 * 16;
}

void TAlbumEntry::ReleaseThumbnails(TGalleryFileStore& store)
{
    TAlbumNode::ReleaseThumbnails(store);
    // Position 0 stands for holding no thumbnail in the store.
    if (position_ != 0) {
        store.ReleaseThumbnail(position_, name_);
        // The use is given back once: the entry holds none from here on.
        position_ = 0;
    }
}

// An entry without a type counts as a photo.
bool TAlbumEntry::IsPhoto() const { return !type_.Get() || type_->GetTypeCode() != TypeCode("VOX2"); }

bool TAlbumEntry::GetThumbnail(TGalleryFileStore& store, std::unique_ptr<TThumbnailImage>* image, int16_t width,
                               int16_t height, bool noCheck)
{
    // The store receives the addresses of the file facts and of the position, so a fetch can
    // change them in this entry.
    return store.GetThumbnail(name_, type_, width, height, image, &size_, &created_, &modifiedTime_, &position_,
                              position_ == 0, noCheck);
}

bool TAlbumEntry::DrawThumbnail(TThumbnailTarget& target, int16_t width, int16_t height, TGalleryFileStore& store)
{
    const int32_t before = position_;
    std::unique_ptr<TThumbnailImage> image;
    if (!GetThumbnail(store, &image, width, height, true)) {
        // Remembers the miss, so that RefreshThumbnail asks the store again even if the file has
        // not changed.
        stale_ = true;
        return false;
    }
    stale_ = false;
    if (image) {
        // The position is saved with the album, so a new one makes the entry modified.
        if (position_ != before)
            SetModified(true);
        // Centres the picture: one 64 wide in a width of 96 starts at 16.
        target.DrawImage(*image, (width - image->width) / 2, (height - image->height) / 2);
    }
    return true;
}

bool TAlbumEntry::CopyThumbnailTo(const TThumbnailCopyRequest& request, TGalleryFileStore& store)
{
    std::unique_ptr<TThumbnailImage> image;
    if (!GetThumbnail(store, &image, request.width, request.height, false) || !request.target)
        return false;
    // The picture had to be fetched under the old name and position first. The old position means
    // nothing in the target store, which assigns its own below; without a picture the entry ends
    // with 0 and still reports success.
    position_ = 0;
    if (!request.newName.IsNull())
        name_ = request.newName;
    if (image)
        request.target->GetThumbnail(name_, type_, request.width, request.height, &image, &size_, &created_,
                                     &modifiedTime_, &position_, true, true);
    return true;
}

void TAlbumEntry::RefreshThumbnail(TGalleryFileStore& store, int16_t width, int16_t height)
{
    if (!stale_ && !IsThumbnailStale(name_, size_, modifiedTime_, created_))
        return;
    // Stays set until DrawThumbnail succeeds. The store is asked with no image wanted, and only
    // for an entry whose view has a frame.
    stale_ = true;
    TAlbumNodeView* view = GetView();
    if (view && view->HasFrame() && GetThumbnail(store, nullptr, width, height, false))
        view->Redraw();
}

void TAlbumEntry::DrawDeferred(int32_t first, int32_t width, int32_t height)
{
    (void)first;
    if (drawHost_)
        drawHost_->DrawQueuedEntry(*this, int16_t(width), int16_t(height));
}

void TAlbumEntry::RefreshFileInfo()
{
    if (name_.IsNull())
        return;
    name_->Refresh();
    // A file that is missing or on an unavailable volume keeps the facts last known.
    if (!name_->IsAvailable() || !name_->Exists())
        return;
    const int32_t size = int32_t(name_->GetSize());
    const int32_t created = int32_t(name_->GetCreationTime());
    const int32_t modified = int32_t(name_->GetModificationTime());
    if (size != size_ || created != created_ || modified != modifiedTime_) {
        SetFileFacts(size, created, modified);
        stale_ = true;
    }
}

// ---- opaque records ----

int TAlbumOpaqueRecord::Read(DataStream& s)
{
    cachedSize_ = -1;
    // The tag has been read by the caller, so the record began 4 bytes back.
    const int32_t start = s.Tell() - 4;
    int32_t size = 0;
    // The body is held in memory: a size beyond the end of the file is refused before that.
    if (ReadSize(s, size) || size - 12 > BytesLeft(s))
        return 1;
    // The size counts the framing: a record of 40 bytes has a body of 28.
    body_.assign(size_t(size - 12), 0);
    uint32_t n = uint32_t(body_.size());
    int failed = 0;
    // The count comes back in n, so a short read is a failure even without an error code.
    if (n && (s.ReadBytes(body_.data(), n) || n != body_.size()))
        failed = 1;
    return (EndRead(s, size, start) | failed) ? 1 : 0;
}

int TAlbumOpaqueRecord::Write(DataStream& s, DataStream*)
{
    // The body goes back byte for byte between the two copies of the size.
    const int32_t size = Size(nullptr);
    int failed = WriteHeader(s, size);
    uint32_t n = uint32_t(body_.size());
    if (n && (s.WriteBytes(body_.data(), n) || n != body_.size()))
        failed = 1;
    failed |= WriteLong(s, size);
    return failed ? 1 : 0;
}

std::vector<TAlbumNode*> TAlbumNode::Children() const
{
    // A copy of the pointers, so callers may insert or remove children while looping. The nodes
    // remain owned by the tree.
    std::vector<TAlbumNode*> out;
    out.reserve(children_.entries());
    for (size_t i = 0; i < children_.entries(); ++i)
        out.push_back(ChildAt(i));
    return out;
}
