#pragma once
// The thumbnail database: a 32-byte root ("THMF": index position and the head of the free-block
// chain), an index of photo names ("FNDB" of "FNIX"), thumbnail records ("THMB") shared through a
// use count, and free blocks ("FREE") chained in file order, reused first fit.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/RefObject.h"
#include "gallery/GalleryRecords.h"

// A true-colour thumbnail: pixels 0x00RRGGBB, rows top to bottom.
struct TThumbnailImage {
    int16_t width = 0;
    int16_t height = 0;
    std::vector<uint32_t> pixels;
};

// Renders a photo file into a buffer of width x height pixels (0x00RRGGBB, rows of `width`), at a
// size no larger than the buffer; answers false when it cannot, else the size used (its pixels
// from the buffer's start, rows of the used width).
class TThumbnailMaker {
public:
    virtual ~TThumbnailMaker() = default;
    virtual bool RenderThumbnail(const NFSName& file, const FileTypePtr& type, uint32_t* pixels, int16_t& width,
                                 int16_t& height) = 0;
};

// Whether the photo changed since its thumbnail was made (a copied file keeps the difference of
// its modification and creation times).
bool IsThumbnailStale(const NFSName& file, int32_t size, int32_t modified, int32_t created);

constexpr uint32_t kFreeTag = FourCharCode("FREE");

class TFreeBlock : public TStreamRecord {
public:
    TFreeBlock(uint32_t position = 0, uint32_t link = 0, uint32_t size = 16)
        : position_(position), link_(link), size_(size)
    {
    }
    int Read(DataStream& s) override;
    int32_t Size(DataStream*) override { return int32_t(size_); }
    int ReadBody(DataStream& s) override;
    int WriteBody(DataStream& s, DataStream*) override;
    uint32_t Tag() const override { return kFreeTag; }

    uint32_t position_, link_, size_;
};

class TThumbnailIndexEntry : public TFileNameRecord {
public:
    TThumbnailIndexEntry() = default;
    TThumbnailIndexEntry(const NFSName& name, int32_t position) : TFileNameRecord(name, 0), position_(position) {}
    uint32_t Tag() const override { return FourCharCode("FNIX"); }
    int32_t Size(DataStream* context) override { return ComputeSize(context); }
    int ReadBody(DataStream& s) override;
    int WriteBody(DataStream& s, DataStream* context) override;
    int32_t GetPosition() const { return position_; }

private:
    int32_t position_ = 0;
};

class TPathOnlyIndexEntry : public TThumbnailIndexEntry {
public:
    using TThumbnailIndexEntry::TThumbnailIndexEntry;
    bool PathOnly() const override { return true; }
};

class TThumbnailIndex : public TStreamRecord {
public:
    ~TThumbnailIndex() override;
    uint32_t Tag() const override { return FourCharCode("FNDB"); }
    int32_t Size(DataStream* context) override;
    int ReadBody(DataStream& s) override;
    int WriteBody(DataStream& s, DataStream* context) override;
    virtual TThumbnailIndexEntry* MakeEntry(const NFSName& name, int32_t position);

    // The entry is named and placed before it is added; looked up by both in constant time.
    void Add(TThumbnailIndexEntry* entry);
    void Remove(TThumbnailIndexEntry* entry);
    TThumbnailIndexEntry* FindByName(const NFSName& name) const;
    TThumbnailIndexEntry* FindByPosition(int32_t position) const;
    size_t Count() const { return entries_.size(); }
    TThumbnailIndexEntry* At(size_t i) const { return entries_[i]; }

private:
    std::vector<TThumbnailIndexEntry*> entries_;  // owned, in file order
    // By colon path (names equal only when their paths are), and by record position.
    std::unordered_multimap<std::string, TThumbnailIndexEntry*> byPath_;
    std::unordered_multimap<int32_t, TThumbnailIndexEntry*> byPosition_;
};

class TPathOnlyThumbnailIndex : public TThumbnailIndex {
public:
    TThumbnailIndexEntry* MakeEntry(const NFSName& name, int32_t position) override
    {
        return new TPathOnlyIndexEntry(name, position);
    }
};

class TThumbnailRecord : public TStreamRecord {
public:
    uint32_t Tag() const override { return FourCharCode("THMB"); }
    int ReadBody(DataStream& s) override;
    int WriteBody(DataStream& s, DataStream* context) override;
    virtual int WriteFileName(DataStream& s, const NFSName& name);
    void Set(const NFSName& name, const FileTypePtr& type, std::unique_ptr<TThumbnailImage> image, int32_t size,
             int32_t created, int32_t modified);

    int32_t useCount = 0;
    NFSName name;
    FileTypePtr type;
    int32_t fileSize = 0, created = 0, modified = 0;
    std::unique_ptr<TThumbnailImage> image;
    // The record's size as read (0 before): the pixels must fit within it.
    int32_t readSize = 0;
};

class TPathOnlyThumbnailRecord : public TThumbnailRecord {
public:
    int WriteFileName(DataStream& s, const NFSName& name) override;
};

class TThumbnailFile : public TStreamRecord {
public:
    // Opens (creating) the database; a file without a readable root is started afresh.
    TThumbnailFile(const NFSName& file, TThumbnailMaker* maker);
    ~TThumbnailFile() override;

    uint32_t Tag() const override { return FourCharCode("THMF"); }
    int ReadBody(DataStream& s) override;
    int WriteBody(DataStream& s, DataStream* context) override;
    virtual void MakeIndex();
    virtual TThumbnailRecord* MakeRecord();

    // Finds or makes the thumbnail of a photo (see the database's rules). `image`, when given and
    // empty, receives the image; when it holds one, that image is stored for a new thumbnail.
    bool GetThumbnail(const NFSName& file, const FileTypePtr& type, int16_t maxWidth, int16_t maxHeight,
                      std::unique_ptr<TThumbnailImage>* image, int32_t* size, int32_t* created, int32_t* modified,
                      int32_t* position, bool newUse, bool noCheck);
    // Gives up one use of the record at a position; with a name, only a record of that photo.
    int ReleaseThumbnail(int32_t position, const NFSName& file = NFSName());

    // Free space.
    TFreeBlock* GetFreeBlock(size_t n);
    uint32_t Allocate(uint32_t size);
    void FreeSpace(uint32_t position);

    // The index is read when first needed (a thumbnail found at the caller's position needs none).
    void LoadIndex();
    // Writes the changed index: at once, or at the end of the outermost batch. A new index goes to
    // new space and the root is switched to it before the old one's space is freed, so that a
    // crash leaves the old index or the new one, whole.
    int SaveIndex();
    // Thumbnails made between these have their index written once, at the end (the old index
    // stays on disk until then: a crash loses only the batch's entries, whose thumbnails are
    // made again). Batches nest; the database's close ends any left open.
    void BeginBatch() { ++batches_; }
    int EndBatch();
    bool InBatch() const { return batches_ > 0; }
    TThumbnailIndex* GetIndex()
    {
        LoadIndex();
        return index_.get();
    }
    int32_t GetIndexPosition() const { return indexPosition_; }
    DataStream* GetStream() const { return stream_.Get(); }
    bool IsOpen() const { return stream_.Get() && stream_->IsOpen(); }
    size_t FreeBlocksRead() const { return free_.size(); }

protected:
    bool TryLoad(TThumbnailRecord& record, int32_t position, const NFSName& file, const FileTypePtr& type,
                 bool noCheck, bool& stale);
    void SetIndex(TThumbnailIndex* index) { index_.reset(index); }

private:
    void ClearFreeList();
    int WriteRoot();
    int WriteIndex();
    // A thumbnail was made but could not be stored: a full disk is told once, until a store succeeds.
    void TellStoreFailure(int32_t error);

    std::unique_ptr<TThumbnailIndex> index_;
    int32_t indexPosition_ = 0;
    bool indexLoaded_ = false;
    bool indexChanged_ = false;
    int batches_ = 0;
    bool diskFullTold_ = false;
    std::vector<TFreeBlock*> free_;  // owned; the head first
    SmartPtr<DataStream> stream_;
    TThumbnailMaker* maker_;
};

class TPathOnlyThumbnailFile : public TThumbnailFile {
public:
    using TThumbnailFile::TThumbnailFile;
    void MakeIndex() override { SetIndex(new TPathOnlyThumbnailIndex); }
    TThumbnailRecord* MakeRecord() override { return new TPathOnlyThumbnailRecord; }
};

// Opens the shared stream of a file in mode 0 (read and write, created when missing); none when it
// cannot be opened.
SmartPtr<DataStream> OpenGalleryStream(const NFSName& file, int16_t mode);
