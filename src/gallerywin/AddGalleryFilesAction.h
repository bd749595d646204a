#pragma once
// Files dropped from outside on a Gallery folder become new entries after an anchor entry (or at
// the top), selected, as one undoable step. The "Images" tab takes no project files; on the
// "Projects" tab every file is typed as a project; every file must open as an image of its type.
#include <string>
#include <vector>

#include "framework/views/TCommand.h"
#include "foundation/FileType.h"

class TAlbumDoc;
class TAlbumEntry;
class TAlbumNode;

class AddGalleryFilesAction : public TAction {
public:
    static constexpr long kUndoName = 17500;
    AddGalleryFilesAction(TAlbumDoc& doc, TAlbumNode& folder, TAlbumNode* anchor, TAlbumNode* tab,
                          const std::vector<std::string>& names, const FileTypePtr& type, bool typeChosen,
                          long nameId = kUndoName, short post = 1);
    ~AddGalleryFilesAction() override;
    short Do() override;
    void Undo() override;
    void Redo() override;
    void Discard() override;

    const std::vector<TAlbumEntry*>& GetEntries() const { return entries_; }

private:
    std::vector<std::string> names_;
    FileTypePtr type_;
    bool typeChosen_;
    TAlbumDoc& doc_;
    TAlbumNode& folder_;
    TAlbumNode* anchor_;
    TAlbumNode* tab_;
    std::vector<TAlbumEntry*> entries_;
    bool applied_ = false;
};

// Files handed over from elsewhere, as one undoable step, into the folder of the title (made at
// the tab's end when missing, opened, the tab's other folders closed), after its last entry: the
// Projects tab when type is "VOX2", else the Images tab. A type chosen (always for projects) holds
// for every file; else each is identified. False when there is no such tab.
bool AddFilesToGallery(TAlbumDoc& doc, const std::vector<std::string>& names, const FileTypePtr& type,
                       int16_t typeChosen, const std::string& title);

// Files handed over from outside the program: the Gallery shown (made when missing) in organising
// mode, then the files added to the folder of the title, all as projects when the first is one.
void ReceiveIntoGallery(const std::vector<std::string>& paths, const std::string& title);
