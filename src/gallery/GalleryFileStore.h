#pragma once
// The Gallery document's files: the album file's stream, read and saved whole, the replacement
// stream of a save, and the thumbnail database, updated in place. A save writes a hidden side file
// beside the album file (".AlbumFile.PID.tessaly-new", created afresh, following no link) and
// renames it over the album file only when it was written completely; the old album file is never
// removed before its replacement is in place.

#include <memory>

#include "gallery/ThumbnailFile.h"

class TGalleryFileStore {
public:
    TGalleryFileStore() = default;
    TGalleryFileStore(const TGalleryFileStore&) = delete;
    TGalleryFileStore& operator=(const TGalleryFileStore&) = delete;
    virtual ~TGalleryFileStore();

    virtual SmartPtr<DataStream> GetStream() { return current_; }
    // Creates the replacement side file (hidden, the user's alone); false when it cannot be made.
    virtual bool BeginSave();
    virtual SmartPtr<DataStream> GetSaveStream() { return replacement_; }
    // Commits (0) or abandons (1). A replacement in error is abandoned; a rename that fails keeps
    // the old album file as it was, removes the replacement and answers 1.
    virtual int EndSave(bool abandon);
    // Why the last save failed (a stream error, kErrDiskFull for a full disk); 0 after a save that worked.
    int32_t SaveError() const { return saveError_; }

    // The album file: its stream opened for reading and writing, created when missing.
    void SetFile(const NFSName& file);
    const NFSName& GetFile() const { return file_; }
    // Replaces the thumbnail database (none for an empty name).
    void OpenThumbnails(const NFSName& file, TThumbnailMaker* maker);
    TThumbnailFile* GetThumbnailFile() const { return thumbnails_.get(); }
    bool GetThumbnail(const NFSName& file, const FileTypePtr& type, int16_t maxWidth, int16_t maxHeight,
                      std::unique_ptr<TThumbnailImage>* image, int32_t* size, int32_t* created, int32_t* modified,
                      int32_t* position, bool newUse, bool noCheck);
    void ReleaseThumbnail(int32_t position, const NFSName& file = NFSName());

    // The side file that replaces a file of the Gallery's (of this process).
    static NFSName ReplacementName(const NFSName& file);

private:
    NFSName file_;
    SmartPtr<DataStream> current_;
    SmartPtr<DataStream> replacement_;
    int32_t saveError_ = 0;
    std::unique_ptr<TThumbnailFile> thumbnails_;
};

// Native path text of a name.
std::string NativePath(const NFSName& name);
