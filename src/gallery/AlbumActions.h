#pragma once
// The undoable changes of the album: creating an album folder, adding an entry, moving or copying
// entries, removing a folder. Each is an action of the Gallery document's history.

#include <vector>

#include "framework/views/TCommand.h"
#include "foundation/FileType.h"
#include "foundation/NFSName.h"

class TAlbumDoc;
class TAlbumEntry;
class TAlbumFolder;
class TAlbumNode;

// The string-table text of an undo name.
RWCString UndoName(long id);

// Closes the open nodes of a kind under a node.
void CloseOpenNodes(TAlbumNode& node, int kind);

class CreateAlbumAction : public TAction {
public:
    static constexpr long kUndoName = 17504;
    CreateAlbumAction(TAlbumDoc& doc, TAlbumNode& node, long nameId = kUndoName, short post = 1);
    ~CreateAlbumAction() override;
    short Do() override;
    void Undo() override;
    void Redo() override;
    void Discard() override;
    TAlbumFolder* GetFolder() const { return folder_; }

private:
    TAlbumDoc& doc_;
    TAlbumNode& node_;
    TAlbumFolder* folder_ = nullptr;
    bool done_ = false;
};

class AddAlbumEntryAction : public TAction {
public:
    static constexpr long kAddImage = 17500;
    static constexpr long kAddProject = 17502;
    // editTitle: the new entry's title is opened for typing (an entry added in the Gallery itself;
    // a file another window hands over leaves the keys there).
    AddAlbumEntryAction(TAlbumDoc& doc, TAlbumNode& node, TAlbumNode* after, const NFSName& file,
                        const FileTypePtr& type, long nameId = kAddImage, short post = 1, bool editTitle = true);
    ~AddAlbumEntryAction() override;
    short Do() override;
    void Undo() override;
    void Redo() override;
    void Discard() override;
    TAlbumEntry* GetEntry() const { return entry_; }

private:
    TAlbumDoc& doc_;
    TAlbumNode& node_;
    TAlbumNode* after_;
    NFSName file_;
    FileTypePtr type_;
    TAlbumEntry* entry_ = nullptr;
    bool done_ = false;
    bool editTitle_ = true;
};

class AlbumEntryMoveAction : public TAction {
public:
    AlbumEntryMoveAction(TAlbumDoc& doc, const std::vector<TAlbumNode*>& dragged, TAlbumNode* primary,
                         TAlbumNode& source, TAlbumNode& destination, TAlbumNode* anchor, long nameId, bool copy,
                         short post = 1);
    ~AlbumEntryMoveAction() override;
    short Do() override;
    void Undo() override;
    void Redo() override;
    void Discard() override;

private:
    void Place(const std::vector<TAlbumNode*>& nodes);

    TAlbumDoc& doc_;
    TAlbumNode& destination_;
    TAlbumNode* anchor_;
    TAlbumNode* previous_ = nullptr;
    TAlbumNode& source_;
    TAlbumNode* primary_;
    std::vector<TAlbumNode*> dragged_;
    std::vector<TAlbumNode*> copies_;
    std::vector<int> positions_;
    bool copy_;
    bool done_ = false;
};

// Moves a folder after a sibling of a parent (the same or another tab), or with the copy flag puts
// a new folder there, "Copy of " and the title, with a new entry for each file below the folder.
class TAlbumFolderMoveAction : public TAction {
public:
    static constexpr long kMoveName = 17528;
    static constexpr long kCopyName = 17530;
    TAlbumFolderMoveAction(TAlbumDoc& doc, TAlbumNode& folder, TAlbumNode& source, TAlbumNode& destination,
                           TAlbumNode* after, long nameId, bool copy, short post = 1);
    ~TAlbumFolderMoveAction() override;
    short Do() override;
    void Undo() override;
    void Redo() override;
    void Discard() override;
    TAlbumNode* GetCopy() const { return copy_; }

private:
    TAlbumDoc& doc_;
    TAlbumNode& destination_;
    TAlbumNode* after_;
    TAlbumNode* previous_ = nullptr;
    TAlbumNode& source_;
    TAlbumNode& folder_;
    TAlbumNode* copy_ = nullptr;
    bool copyFlag_;
    int sourceIndex_ = -1;
    bool done_ = false;
};

class RemoveFolderAction : public TAction {
public:
    static constexpr long kUndoName = 17510;
    RemoveFolderAction(TAlbumDoc& doc, TAlbumNode& tab, TAlbumNode& folder, long nameId = kUndoName,
                       short post = 1);
    ~RemoveFolderAction() override;
    short Do() override;
    void Undo() override;
    void Redo() override;
    void Discard() override;

private:
    TAlbumDoc& doc_;
    TAlbumNode& tab_;
    TAlbumNode* folder_;
    int index_ = -1;
    bool done_ = false;
};
