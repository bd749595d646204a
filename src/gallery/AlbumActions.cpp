#include "gallery/AlbumActions.h"

#include <algorithm>

#include "foundation/FicNom.h"
#include "foundation/String.h"
#include "gallery/AlbumDoc.h"

RWCString UndoName(long id)
{
    String text;
    LoadResString(text, id);
    return RWCString(text.CStr());
}

namespace {
// One walk in list order: an open node of the kind is closed and not entered, another open node is
// entered, a closed one is passed by.
void CloseOpenChildren(TAlbumNode& node, int kind)
{
    for (TAlbumNode* child : node.Children()) {
        if (!child->IsOpen())
            continue;
        if (child->IsKind(kind))
            child->SetOpen(false);
        else
            CloseOpenChildren(*child, kind);
    }
}
}  // namespace

void CloseOpenNodes(TAlbumNode& node, int kind)
{
    // A node that is closed itself, or of the kind, holds nothing that shows open.
    if (node.IsOpen() && !node.IsKind(kind))
        CloseOpenChildren(node, kind);
}

// ---- create album ----

CreateAlbumAction::CreateAlbumAction(TAlbumDoc& doc, TAlbumNode& node, long nameId, short post)
    : TAction(&doc, UndoName(nameId), 0, post), doc_(doc), node_(node)
{
}

CreateAlbumAction::~CreateAlbumAction()
{
    if (!done_)
        delete folder_;
}

short CreateAlbumAction::Do()
{
    CloseOpenNodes(node_, kFolderKind);
    String title;
    LoadResString(title, 1784);
    folder_ = new TAlbumFolder(title);
    folder_->MarkPendingOpen();
    folder_->SetOpen(true);
    node_.InsertAfter(folder_, nullptr);
    doc_.RefreshAllViews();
    done_ = true;
    return 1;
}

void CreateAlbumAction::Undo()
{
    folder_->DeleteView();
    node_.Remove(folder_);
    doc_.RefreshAllViews();
    done_ = false;
}

void CreateAlbumAction::Redo()
{
    if (folder_->IsOpen())
        CloseOpenNodes(node_, kFolderKind);
    node_.InsertAfter(folder_, nullptr);
    doc_.RefreshAllViews();
    done_ = true;
}

void CreateAlbumAction::Discard()
{
    if (!done_) {
        delete folder_;
        folder_ = nullptr;
    }
}

// ---- add entry ----

AddAlbumEntryAction::AddAlbumEntryAction(TAlbumDoc& doc, TAlbumNode& node, TAlbumNode* after, const NFSName& file,
                                         const FileTypePtr& type, long nameId, short post, bool editTitle)
    : TAction(&doc, UndoName(nameId), 0, post), doc_(doc), node_(node), after_(after), file_(file), type_(type),
      editTitle_(editTitle)
{
}

AddAlbumEntryAction::~AddAlbumEntryAction()
{
    if (!done_)
        delete entry_;
}

short AddAlbumEntryAction::Do()
{
    entry_ = new TAlbumEntry(FicNom(file_, type_));
    entry_->MarkPendingOpen(editTitle_);
    entry_->SetOpen(true);
    Redo();
    return 1;
}

void AddAlbumEntryAction::Redo()
{
    if (entry_->IsOpen())
        CloseOpenNodes(node_, kEntryKind);
    if (after_ && node_.IndexOf(after_) >= 0)
        node_.InsertAfter(entry_, after_);
    else if (after_)
        node_.InsertAfter(entry_, nullptr);
    else
        node_.InsertBefore(entry_, nullptr);
    doc_.RefreshAllViews();
    done_ = true;
}

void AddAlbumEntryAction::Undo()
{
    entry_->DeleteView();
    node_.Remove(entry_);
    doc_.RefreshAllViews();
    done_ = false;
}

void AddAlbumEntryAction::Discard()
{
    if (!done_ && entry_) {
        // An entry that leaves for good gives back its use of its thumbnail.
        entry_->ReleaseThumbnails(doc_.GetFileStore());
        doc_.CancelThumbnails(entry_);
        delete entry_;
        entry_ = nullptr;
    }
}

// ---- move and copy ----

AlbumEntryMoveAction::AlbumEntryMoveAction(TAlbumDoc& doc, const std::vector<TAlbumNode*>& dragged,
                                           TAlbumNode* primary, TAlbumNode& source, TAlbumNode& destination,
                                           TAlbumNode* anchor, long nameId, bool copy, short post)
    : TAction(&doc, UndoName(nameId), 0, post), doc_(doc), destination_(destination), anchor_(anchor),
      source_(source), primary_(primary), dragged_(dragged), copy_(copy)
{
}

AlbumEntryMoveAction::~AlbumEntryMoveAction()
{
    // Copies that an undo took out of the album are the action's.
    if (!done_)
        for (auto* c : copies_)
            delete c;
}

short AlbumEntryMoveAction::Do()
{
    if (!primary_ || anchor_ == primary_)
        return 0;
    // Dropped right after another of the moved entries: they go after the nearest entry before it
    // that stays (the front when none does), not to the end when that entry has left.
    auto dragged = [this](const TAlbumNode* n) {
        return std::find(dragged_.begin(), dragged_.end(), n) != dragged_.end();
    };
    if (!copy_ && anchor_ && dragged(anchor_)) {
        TAlbumNode* stays = nullptr;
        for (int k = destination_.IndexOf(anchor_); k-- > 0 && !stays;)
            if (!dragged(destination_.ChildAt(size_t(k))))
                stays = destination_.ChildAt(size_t(k));
        anchor_ = stays;
    }
    const int i = source_.IndexOf(primary_);
    if (i < 0)
        return 0;
    previous_ = i > 0 ? source_.ChildAt(size_t(i) - 1) : nullptr;
    if (&destination_ == &source_ && anchor_ == previous_)
        return 0;
    for (auto* e : dragged_)
        positions_.push_back(source_.IndexOf(e));
    if (copy_) {
        auto copyOf = [this](TAlbumNode* node) {
            auto* entry = dynamic_cast<TAlbumEntry*>(node);
            if (!entry)
                return;
            auto* c = new TAlbumEntry(FicNom(entry->GetFileName(), entry->GetFileType()));
            c->MarkPendingOpen();
            c->SetOpen(true);
            copies_.push_back(c);
        };
        copyOf(primary_);
        for (auto* e : dragged_)
            if (e != primary_)
                copyOf(e);
        if (copies_.empty())
            return 0;
    }
    Redo();
    return 1;
}

void AlbumEntryMoveAction::Place(const std::vector<TAlbumNode*>& nodes)
{
    TAlbumNode* first = nodes.front();
    if (anchor_)
        destination_.InsertAfter(first, anchor_);
    else
        destination_.InsertBefore(first, nullptr);
    for (auto* n : nodes)
        if (n != first)
            destination_.InsertAfter(n, first);
}

void AlbumEntryMoveAction::Redo()
{
    if (!copy_) {
        for (auto* e : dragged_) {
            e->DeleteView();
            e->DeleteDescendantViews();
            source_.Remove(e);
        }
    }
    CloseOpenNodes(destination_, kEntryKind);
    if (copy_) {
        Place(copies_);
    } else {
        // The primary first, then the others in list order, each right after the primary.
        std::vector<TAlbumNode*> order{primary_};
        for (auto* e : dragged_)
            if (e != primary_)
                order.push_back(e);
        Place(order);
    }
    doc_.RefreshAllViews();
    done_ = true;
}

void AlbumEntryMoveAction::Undo()
{
    if (copy_) {
        for (auto* c : copies_) {
            c->DeleteView();
            c->DeleteDescendantViews();
            destination_.Remove(c);
        }
    } else {
        // All leave first, then each goes back to its index, lowest first: within one node the
        // indices are those of the list before the move.
        for (auto* e : dragged_) {
            e->DeleteView();
            e->DeleteDescendantViews();
            destination_.Remove(e);
        }
        std::vector<size_t> order(dragged_.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) { return positions_[a] < positions_[b]; });
        for (size_t k : order)
            source_.InsertAt(dragged_[k], size_t(positions_[k] < 0 ? 0 : positions_[k]));
    }
    doc_.RefreshAllViews();
    done_ = false;
}

void AlbumEntryMoveAction::Discard()
{
    positions_.clear();
    // Copies that leave for good give back their thumbnails' uses and wait for none.
    if (!done_) {
        for (auto* c : copies_) {
            c->ReleaseThumbnails(doc_.GetFileStore());
            doc_.CancelThumbnails(c);
            delete c;
        }
        copies_.clear();
    }
}

// ---- folder move and copy ----

TAlbumFolderMoveAction::TAlbumFolderMoveAction(TAlbumDoc& doc, TAlbumNode& folder, TAlbumNode& source,
                                               TAlbumNode& destination, TAlbumNode* after, long nameId, bool copy,
                                               short post)
    : TAction(&doc, UndoName(nameId), 0, post), doc_(doc), destination_(destination), after_(after), source_(source),
      folder_(folder), copyFlag_(copy)
{
}

TAlbumFolderMoveAction::~TAlbumFolderMoveAction()
{
    // A copy that an undo took out of the album is the action's.
    if (!done_)
        delete copy_;
}

short TAlbumFolderMoveAction::Do()
{
    if (&folder_ == after_)
        return 0;
    sourceIndex_ = source_.IndexOf(&folder_);
    if (sourceIndex_ < 0)
        return 0;
    previous_ = sourceIndex_ > 0 ? source_.ChildAt(size_t(sourceIndex_) - 1) : nullptr;
    if (&destination_ == &source_ && previous_ == after_)
        return 0;
    if (copyFlag_) {
        copy_ = new TAlbumFolder(String("Copy of ") + folder_.GetTitle());
        copy_->MarkPendingOpen();
        copy_->SetOpen(true);
        // Entries of nested folders too, flattened in tree order; each titled with its file's name.
        TAlbumNode* at = nullptr;
        while ((at = folder_.FindNextEntry(kEntryKind, at, AcceptAllTest::Get(), AcceptAllTest::Get()))) {
            auto* entry = dynamic_cast<TAlbumEntry*>(at);
            if (!entry)
                continue;
            auto* made = new TAlbumEntry(FicNom(entry->GetFileName(), entry->GetFileType()));
            made->MarkPendingOpen();
            made->SetOpen(true);
            copy_->InsertAt(made, copy_->ChildCount());
        }
    }
    Redo();
    return 1;
}

void TAlbumFolderMoveAction::Redo()
{
    // The folder is open where it lands, the only open one there.
    CloseOpenNodes(destination_, kFolderKind);
    TAlbumNode* moved = copy_ ? copy_ : &folder_;
    if (!copy_)
        source_.Remove(&folder_);
    if (after_)
        destination_.InsertAfter(moved, after_);
    else
        destination_.InsertBefore(moved, nullptr);
    if (!copy_)
        folder_.SetOpen(true);
    doc_.RefreshAllViews();
    done_ = true;
}

void TAlbumFolderMoveAction::Undo()
{
    if (copy_) {
        copy_->DeleteDescendantViews();
        copy_->DeleteView();
        destination_.Remove(copy_);
        folder_.SetOpen(true);
    } else {
        folder_.DeleteDescendantViews();
        folder_.DeleteView();
        destination_.Remove(&folder_);
        source_.InsertAt(&folder_, size_t(sourceIndex_));
    }
    doc_.RefreshAllViews();
    done_ = false;
}

void TAlbumFolderMoveAction::Discard()
{
    // A copy that leaves for good gives back its thumbnails' uses and waits for none.
    if (!done_ && copy_) {
        copy_->ReleaseThumbnails(doc_.GetFileStore());
        doc_.CancelThumbnails(copy_);
        delete copy_;
        copy_ = nullptr;
    }
}

// ---- remove folder ----

RemoveFolderAction::RemoveFolderAction(TAlbumDoc& doc, TAlbumNode& tab, TAlbumNode& folder, long nameId,
                                       short post)
    : TAction(&doc, UndoName(nameId), 0, post), doc_(doc), tab_(tab), folder_(&folder)
{
}

RemoveFolderAction::~RemoveFolderAction()
{
    if (done_)
        delete folder_;
}

short RemoveFolderAction::Do()
{
    if (tab_.IndexOf(folder_) < 0)
        return 0;
    Redo();
    return 1;
}

void RemoveFolderAction::Redo()
{
    folder_->DeleteDescendantViews();
    folder_->DeleteView();
    index_ = tab_.IndexOf(folder_);
    tab_.Remove(folder_);
    doc_.RefreshAllViews();
    done_ = true;
}

void RemoveFolderAction::Undo()
{
    tab_.InsertAt(folder_, size_t(index_ < 0 ? 0 : index_));
    doc_.RefreshAllViews();
    done_ = false;
}

void RemoveFolderAction::Discard()
{
    if (done_ && folder_) {
        folder_->ReleaseThumbnails(doc_.GetFileStore());
        doc_.CancelThumbnails(folder_);
        delete folder_;
        folder_ = nullptr;
    }
}
