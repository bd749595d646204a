/*
 * Keeps thumbnails in one database file that is updated in place. A root record at position 0
 * holds the index's position and the head of a chain of free blocks; thumbnail records, the index
 * and free blocks lie behind it. GetThumbnail tries the caller's position, then the index, and
 * otherwise makes a new record in space from Allocate, while ReleaseThumbnail counts uses down and
 * returns space through FreeSpace. LoadIndex must run before index_ is used. The methods share one
 * stream and move its position, so they seek again after calling one another.
 */
#include "gallery/ThumbnailFile.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "foundation/BinaryStream.h"
#include "foundation/ErrorReporter.h"

namespace {

constexpr uint32_t kThumbTag = FourCharCode("THMB");
// A record with another format value is read without an image.
constexpr int32_t kPixelFormat = 6;
// Less room than this on the thumbnail database's file system is a full disk.
constexpr uint64_t kRoomForARecord = 65536;

// Two null types both give 0 and so compare as equal in TryLoad.
uint32_t TypeCodeOf(const FileTypePtr& t) { return t.Get() ? t->GetTypeCode() : 0; }

std::string PathKey(const NFSName& name)
{
    // The name must not be null; callers test that first.
    MBString path;
    name->GetColonPath(path);
    return std::string(path.CStr());
}

}  // namespace

SmartPtr<DataStream> OpenGalleryStream(const NFSName& file, int16_t mode)
{
    if (file.IsNull())
        return {};
    DataStream* s = DataStream::FindOrCreate(file);
    if (!s)
        return {};
    SmartPtr<DataStream> held(s);
    // Closed first so that the open below really runs and truncates; an open stream would
    // otherwise be handed back with its contents.
    if (s->IsOpen() && mode == FileDataStream::kCreateTruncate)
        s->Close();
    if (!s->IsOpen()) {
        // Only a freshly opened stream starts unswapped. One that is already open keeps the byte
        // order found for it.
        SetSwapped(*s, false);
        if (s->Open(mode, nullptr, 0) || !s->IsOpen())
            return {};
    }
    return held;
}

// Answers true only on evidence of a change: a photo that is missing or unavailable, or has no
// size or date to compare, keeps its thumbnail.
bool IsThumbnailStale(const NFSName& file, int32_t size, int32_t modified, int32_t created)
{
    if (file.IsNull())
        return false;
    file->Refresh();
    if (!file->IsAvailable() || !file->Exists())
        return false;
    const int32_t nowSize = int32_t(file->GetSize());
    const int32_t nowModified = int32_t(file->GetModificationTime());
    if (nowSize == 0 || nowModified == 0)
        return false;
    if (nowSize != size)
        return true;
    // Without stored dates the equal size is all there is to go by.
    if (modified == 0 && created == 0)
        return false;
    if (nowModified == modified)
        return false;
    const int32_t nowCreated = int32_t(file->GetCreationTime());
    // Dates that moved together are no change: created 400 and modified 1000 against 4000 and 4600
    // now both differ by 600. The 64-bit subtraction cannot overflow.
    return int64_t(nowModified) - nowCreated != int64_t(modified) - created;
}

// ---- free blocks ----

int TFreeBlock::Read(DataStream& s)
{
    cachedSize_ = -1;
    // The tag is already read, so the block began 4 bytes back. ReadBody needs position_ and size_
    // set to find the trailer.
    position_ = uint32_t(s.Tell() - 4);
    int32_t size = 0;
    // A free block needs 16 bytes: the frame's 12 and a link of 4.
    if (ReadSize(s, size) || size < 16)
        return 1;
    size_ = uint32_t(size);
    const int body = ReadBody(s);
    return (EndRead(s, size, int32_t(position_)) | body) ? 1 : 0;
}

int TFreeBlock::ReadBody(DataStream& s)
{
    int32_t link = 0;
    if (ReadLong(s, link))
        return 1;
    link_ = uint32_t(link);
    // Jumps over the unused space to the trailer: a block at 100 of 80 bytes has it at 176.
    return s.Seek(int32_t(position_ + size_ - 4), 0) ? 1 : 0;
}

int TFreeBlock::WriteBody(DataStream& s, DataStream*)
{
    if (WriteLong(s, int32_t(link_)))
        return 1;
    // Only the link is written and the old bytes after it stay. position_ and size_ must be right
    // before Write, or the trailer lands elsewhere.
    return s.Seek(int32_t(position_ + size_ - 4), 0) ? 1 : 0;
}

// ---- the index ----

int TThumbnailIndexEntry::ReadBody(DataStream& s)
{
    return (TFileNameRecord::ReadBody(s) || ReadLong(s, position_)) ? 1 : 0;
}

int TThumbnailIndexEntry::WriteBody(DataStream& s, DataStream* context)
{
    return (TFileNameRecord::WriteBody(s, context) || WriteLong(s, position_)) ? 1 : 0;
}

TThumbnailIndex::~TThumbnailIndex()
{
    // The index owns the entries it holds; those taken out with Remove are the caller's to delete.
    for (auto* e : entries_)
        delete e;
}

int32_t TThumbnailIndex::Size(DataStream* context)
{
    // The frame's 12 bytes and the end tag's 4. The sum is made afresh on each call, so entries
    // added or removed since the last one are counted.
    int32_t size = 16;
    for (auto* e : entries_)
        size += e->Size(context);
    return size;
}

// Reads entries up to the end tag and steps over records of other kinds. A failure leaves the
// entries read so far in place.
int TThumbnailIndex::ReadBody(DataStream& s)
{
    for (;;) {
        int32_t tag = 0;
        if (ReadLong(s, tag))
            return 1;
        if (uint32_t(tag) == kEndTag)
            return 0;
        if (uint32_t(tag) == FourCharCode("FNIX")) {
            TThumbnailIndexEntry* e = MakeEntry(NFSName(), 0);
            const int failed = e->Read(s);
            // Added even after a failed read, so that the index owns the entry and deletes it.
            Add(e);  // named and placed by now
            if (failed)
                return 1;
        } else if (SkipRecord(s)) {
            return 1;
        }
    }
}

int TThumbnailIndex::WriteBody(DataStream& s, DataStream* context)
{
    int failed = 0;
    // A failed entry does not stop the loop: the rest and the end tag are still written, and the
    // failure is reported at the end.
    for (auto* e : entries_)
        failed |= e->Write(s, context);
    return (WriteLong(s, int32_t(kEndTag)) | failed) ? 1 : 0;
}

TThumbnailIndexEntry* TThumbnailIndex::MakeEntry(const NFSName& name, int32_t position)
{
    return new TThumbnailIndexEntry(name, position);
}

// Takes ownership. Both maps are keyed by the name and position of this moment, so neither may
// change while the entry is in the index.
void TThumbnailIndex::Add(TThumbnailIndexEntry* entry)
{
    entries_.push_back(entry);
    if (!entry->GetFileName().IsNull())
        byPath_.emplace(PathKey(entry->GetFileName()), entry);
    byPosition_.emplace(entry->GetPosition(), entry);
}

namespace {

template <typename Map, typename Key>
void EraseValue(Map& map, const Key& key, TThumbnailIndexEntry* entry)
{
    // Several entries can share a key, so the one meant is found by its pointer and the others
    // stay.
    auto [from, to] = map.equal_range(key);
    for (auto it = from; it != to; ++it)
        if (it->second == entry) {
            map.erase(it);
            return;
        }
}

}  // namespace

// Takes the entry out of the list and both maps without deleting it. It must still have the name
// and position it was added with, since these find its map places.
void TThumbnailIndex::Remove(TThumbnailIndexEntry* entry)
{
    const auto it = std::find(entries_.begin(), entries_.end(), entry);
    if (it == entries_.end())
        return;
    entries_.erase(it);
    if (!entry->GetFileName().IsNull())
        EraseValue(byPath_, PathKey(entry->GetFileName()), entry);
    EraseValue(byPosition_, entry->GetPosition(), entry);
}

TThumbnailIndexEntry* TThumbnailIndex::FindByName(const NFSName& name) const
{
    if (name.IsNull())
        return nullptr;
    const auto [from, to] = byPath_.equal_range(PathKey(name));
    if (from == to)
        return nullptr;
    // The key is the path text alone, so Equals has the last word even on a single candidate.
    if (std::next(from) == to)
        return from->second->GetFileName().Equals(name) ? from->second : nullptr;
    // Several entries of one path (a damaged index): the first in the file's order.
    for (auto* e : entries_)
        if (!e->GetFileName().IsNull() && e->GetFileName().Equals(name))
            return e;
    return nullptr;
}

TThumbnailIndexEntry* TThumbnailIndex::FindByPosition(int32_t position) const
{
    const auto [from, to] = byPosition_.equal_range(position);
    if (from == to)
        return nullptr;
    if (std::next(from) == to)
        return from->second;
    // Several entries at one position: the one added first wins.
    for (auto* e : entries_)
        if (e->GetPosition() == position)
            return e;
    return nullptr;
}

// ---- thumbnail records ----

void TThumbnailRecord::Set(const NFSName& n, const FileTypePtr& t, std::unique_ptr<TThumbnailImage> i, int32_t size,
                           int32_t c, int32_t m)
{
    name = n;
    type = t;
    image = std::move(i);
    fileSize = size;
    created = c;
    modified = m;
    // The first use is added by GetThumbnail just before the record is written.
    useCount = 0;
}

int TThumbnailRecord::WriteFileName(DataStream& s, const NFSName& n)
{
    return WriteNameAndVolume(s, PathText(n), n, false);
}

int TPathOnlyThumbnailRecord::WriteFileName(DataStream& s, const NFSName& n)
{
    // Writes an empty volume identifier in the usual place, so the same ReadBody serves both kinds
    // of record.
    return WriteNameAndVolume(s, PathText(n), n, true);
}

// The caller must have set readSize from the record's size field, as TryLoad does; the limit for
// the pixels is worked out from it.
int TThumbnailRecord::ReadBody(DataStream& s)
{
    // The trailer's place: the record started 8 bytes before the body.
    const int64_t trailerAt = int64_t(s.Tell()) - 8 + readSize - 4;
    int32_t format = 0, width = 0, height = 0;
    if (ReadLong(s, useCount) || ReadNameAndVolume(s, name) || s.ReadFileType(type, DataStream::kDefaultOrder) ||
        ReadLong(s, fileSize) || ReadLong(s, created) || ReadLong(s, modified) || ReadLong(s, format) ||
        ReadLong(s, width) || ReadLong(s, height))
        return 1;
    image.reset();
    // Such a record has no image. Its trailer must then follow at once, or EndRead fails the
    // record.
    if (format != kPixelFormat || width == 0 || height == 0)
        return 0;
    // The stored size is checked against the record before anything is allocated for it.
    if (width < 0 || height < 0 || width > 0x7FFF || height > 0x7FFF ||
        int64_t(width) * height * 3 > std::min(trailerAt - s.Tell(), BytesLeft(s)))
        return 1;
    // With sides up to 32767 this is at most 3221028867, which still fits in 32 unsigned bits.
    const uint32_t bytes = uint32_t(width) * uint32_t(height) * 3;
    std::vector<unsigned char> raw(bytes);
    uint32_t got = bytes;
    if (s.ReadBytes(raw.data(), got) || got != bytes)
        return 1;
    auto img = std::make_unique<TThumbnailImage>();
    img->width = int16_t(width);
    img->height = int16_t(height);
    img->pixels.resize(size_t(width) * height);
    // The first byte goes lowest: bytes 0x10, 0x20, 0x30 become 0x302010. WriteBody takes pixels
    // apart in the same order.
    for (size_t i = 0; i < img->pixels.size(); ++i)
        img->pixels[i] = uint32_t(raw[i * 3]) | uint32_t(raw[i * 3 + 1]) << 8 | uint32_t(raw[i * 3 + 2]) << 16;
    image = std::move(img);
    return 0;
}

int TThumbnailRecord::WriteBody(DataStream& s, DataStream*)
{
    int failed = WriteLong(s, useCount) | WriteFileName(s, name);
    failed |= s.WriteFileType(type, DataStream::kDefaultOrder) ? 1 : 0;
    failed |= WriteLong(s, fileSize) | WriteLong(s, created) | WriteLong(s, modified);
    // Without an image, or after a failure, format and sides are written as 0 so that no pixels
    // are expected on reading.
    const bool pixels = !failed && image && image->width > 0 && image->height > 0;
    failed |= WriteLong(s, pixels ? kPixelFormat : 0) | WriteLong(s, pixels ? image->width : 0) |
              WriteLong(s, pixels ? image->height : 0);
    if (!pixels)
        return failed;
    const size_t count = size_t(image->width) * image->height;
    std::vector<unsigned char> raw;
    try {
        raw.resize(count * 3);
    } catch (const std::bad_alloc&) {
        // Without memory the record keeps its measured size: it reads back white.
        for (size_t i = 0; i < count * 3; ++i)
            failed |= s.WriteByte(255) ? 1 : 0;
        return failed;
    }
    for (size_t i = 0; i < count; ++i) {
        // Pixels missing from a short array are written white, so the byte count always matches
        // the sides written before.
        const uint32_t p = i < image->pixels.size() ? image->pixels[i] : 0xFFFFFFu;
        raw[i * 3] = uint8_t(p);
        raw[i * 3 + 1] = uint8_t(p >> 8);
        raw[i * 3 + 2] = uint8_t(p >> 16);
    }
    uint32_t n = uint32_t(raw.size());
    failed |= (s.WriteBytes(raw.data(), n) || n != raw.size()) ? 1 : 0;
    return failed;
}

// ---- the database ----

TThumbnailFile::TThumbnailFile(const NFSName& file, TThumbnailMaker* maker) : maker_(maker)
{
    stream_ = OpenGalleryStream(file, FileDataStream::kUpdateOrCreate);
    // Without a stream the object still exists, but GetThumbnail and ReleaseThumbnail refuse.
    if (!stream_.Get())
        return;
    DataStream& s = *stream_;
    // RecogniseByteOrder leaves the stream just after the tag, which is where Read has to start.
    if (RecogniseByteOrder(s, Tag()) && Read(s) == 0)
        return;
    // No readable root: the file starts afresh; the rest of it is never reused.
    indexPosition_ = 0;
    ClearFreeList();
    WriteRoot();
}

TThumbnailFile::~TThumbnailFile()
{
    // Catches an index still unsaved from an open batch or a failed write. It comes before the
    // free list is cleared, because WriteIndex allocates from that list.
    if (indexChanged_)
        WriteIndex();
    ClearFreeList();
    if (stream_.Get() && stream_->IsOpen())
        stream_->Flush();
}

void TThumbnailFile::ClearFreeList()
{
    for (auto* b : free_)
        delete b;
    free_.clear();
}

// Puts an empty index in place. indexLoaded_ is not reset, so a call after LoadIndex would lose
// the loaded entries.
void TThumbnailFile::MakeIndex() { index_ = std::make_unique<TThumbnailIndex>(); }

TThumbnailRecord* TThumbnailFile::MakeRecord() { return new TThumbnailRecord; }

// The root is 32 bytes: 8 of tag and size, 4 of index position, the 16-byte head block and 4 of
// trailer. That is why positions below 32 are refused elsewhere.
int TThumbnailFile::ReadBody(DataStream& s)
{
    ClearFreeList();
    if (ReadLong(s, indexPosition_))
        return 1;
    int32_t tag = 0;
    if (ReadLong(s, tag) || uint32_t(tag) != kFreeTag)
        return 1;
    auto* head = new TFreeBlock;
    // The head only carries the link to the first real free block and has no space to give, so any
    // other size means a damaged root.
    if (head->Read(s) || head->size_ != 16) {
        delete head;
        return 1;
    }
    free_.push_back(head);
    return 0;
}

int TThumbnailFile::WriteBody(DataStream& s, DataStream* context)
{
    if (WriteLong(s, indexPosition_))
        return 1;
    TFreeBlock* head = GetFreeBlock(0);
    // The head writes its trailer by its own position, which must therefore be set first. In the
    // measuring stream and in the file alike it is 12.
    head->position_ = uint32_t(s.Tell());
    return head->Write(s, context);
}

// Every change ends with the root: from there the file holds it.
int TThumbnailFile::WriteRoot()
{
    if (!stream_.Get() || stream_->Seek(0, 0))
        return 1;
    const int failed = Write(*stream_, nullptr);
    return (stream_->Flush() || failed) ? 1 : 0;
}

// Returns block n of the chain, with the head as 0, reading further blocks from the file only when
// asked for. Null means the chain ends before n. Reading moves the stream, so callers seek
// afterwards.
TFreeBlock* TThumbnailFile::GetFreeBlock(size_t n)
{
    if (free_.size() > n)
        return free_[n];
    if (free_.empty()) {
        // A new head with no link: the chain is empty.
        free_.push_back(new TFreeBlock(0, 0, 16));
        return n == 0 ? free_[0] : nullptr;
    }
    if (!stream_.Get())
        return nullptr;
    DataStream& s = *stream_;
    while (free_.size() <= n) {
        TFreeBlock* last = free_.back();
        if (last->link_ == 0)
            return nullptr;
        auto* b = new TFreeBlock;
        int32_t tag = 0;
        // The block must lie where the link says and link only further ahead, so a damaged chain
        // cannot run in a circle.
        const bool ok = s.Seek(int32_t(last->link_), 0) == 0 && ReadLong(s, tag) == 0 &&
                        uint32_t(tag) == kFreeTag && b->Read(s) == 0 && b->position_ == last->link_ &&
                        (b->link_ == 0 || b->link_ > b->position_);
        if (!ok) {
            // A damaged or foreign link ends the chain here, in memory.
            delete b;
            last->link_ = 0;
            return nullptr;
        }
        free_.push_back(b);
    }
    return free_[n];
}

// Takes the first free block that fits, updates the chain in the file and returns the position,
// with the stream there. When none fits it answers the end of the file, and 0 without a stream.
uint32_t TThumbnailFile::Allocate(uint32_t size)
{
    if (!stream_.Get())
        return 0;
    DataStream& s = *stream_;
    const uint32_t length = uint32_t(s.Size());
    TFreeBlock* previous = GetFreeBlock(0);
    uint32_t lastLink = 0;
    for (size_t n = 1;; ++n) {
        TFreeBlock* b = GetFreeBlock(n);
        if (!b)
            break;
        // Links have to rise; at one that does not, the search stops and the space is taken at the
        // end of the file.
        if (b->link_ != 0 && b->link_ <= lastLink)
            break;
        lastLink = b->link_;
        // The last block in the file may be too small, since what is written there can run on past
        // the end. With a length of 1000, a block at 900 serves a request for 300.
        if (b->size_ < size && b->position_ + b->size_ != length) {
            previous = b;
            continue;
        }
        const uint32_t result = b->position_;
        bool kept = true;
        // A split must leave at least a whole free block: 100 out of 116 at 500 leaves 16 at 600.
        // With less than 16 over, the entire block goes to the request.
        if (uint64_t(size) + 16 <= b->size_) {
            b->position_ += size;
            b->size_ -= size;
            previous->link_ = b->position_;
        } else {
            previous->link_ = b->link_;
            free_.erase(free_.begin() + ptrdiff_t(n));
            delete b;
            kept = false;
        }
        // The previous block is rewritten in place because its link changed; for the first free
        // block that is the head inside the root.
        if (s.Seek(int32_t(previous->position_), 0) == 0)
            previous->Write(s, nullptr);
        if (kept && s.Seek(int32_t(b->position_), 0) == 0)
            b->Write(s, nullptr);
        s.Seek(int32_t(result), 0);
        return result;
    }
    s.Seek(0, 2);
    return uint32_t(s.Tell());
}

// Puts the record at p back into the chain, which is kept in rising order of position. The length
// is taken from the record's own size field, so that must still be intact.
void TThumbnailFile::FreeSpace(uint32_t p)
{
    if (!stream_.Get())
        return;
    DataStream& s = *stream_;
    int32_t stored = 0;
    const int64_t length = s.Size();
    if (p < 32 || s.Seek(int32_t(p + 4), 0) || ReadLong(s, stored))
        return;
    int64_t size = stored;
    // Cut to what the file holds: at 900 in a file of 1000, a stored 300 becomes 100.
    if (p + size > length)
        size = length - p;
    // Too small to hold a free block's frame and link; this also refuses negative sizes.
    if (size < 16)
        return;
    size_t i = 0;
    TFreeBlock* b = GetFreeBlock(0);
    for (;;) {
        // Space that already lies in a free block is not given back twice.
        if (i > 0 && b->position_ <= p && p < uint64_t(b->position_) + b->size_)
            return;
        // Stops at the block after which p belongs: the last one, or the one whose link passes
        // over p.
        if (b->link_ == 0 || (b->position_ < p && p < b->link_))
            break;
        b = GetFreeBlock(++i);
        if (!b)
            return;
    }
    auto* f = new TFreeBlock(p, b->link_, uint32_t(size));
    b->link_ = p;
    free_.insert(free_.begin() + ptrdiff_t(i + 1), f);
    // The new block is written before the one that will link to it, so the chain in the file does
    // not point at something that is no free block.
    if (s.Seek(int32_t(p), 0) || f->Write(s, nullptr))
        return;
    if (s.Seek(int32_t(b->position_), 0) || b->Write(s, nullptr))
        return;
    // Merge with the neighbours that touch.
    size_t at = i + 1;
    // Two neighbours are to be tested, the one before and the one after. The head ends at 28 and
    // so never touches a block at 32 or later.
    const size_t limit = at + 1;
    TFreeBlock* current = b;
    while (at <= limit) {
        TFreeBlock* next = GetFreeBlock(at);
        if (!next)
            break;
        // Blocks of 50 at 100, 30 at 150 and 20 at 180 end up as one of 100 at 100. After a merge
        // the index stays, since the following block has moved into it.
        if (current->position_ + current->size_ == next->position_) {
            current->size_ += next->size_;
            current->link_ = next->link_;
            free_.erase(free_.begin() + ptrdiff_t(at));
            delete next;
            if (s.Seek(int32_t(current->position_), 0) || current->Write(s, nullptr))
                break;
        } else {
            current = next;
            ++at;
        }
    }
}

void TThumbnailFile::LoadIndex()
{
    if (indexLoaded_)
        return;
    // Set before reading, so a damaged index is not tried again; the entries read before the
    // damage are used.
    indexLoaded_ = true;
    if (!index_)
        MakeIndex();
    if (indexPosition_ == 0 || !stream_.Get())
        return;
    DataStream& s = *stream_;
    int32_t tag = 0;
    if (s.Seek(indexPosition_, 0) == 0 && ReadLong(s, tag) == 0 && uint32_t(tag) == index_->Tag())
        index_->Read(s);
}

int TThumbnailFile::SaveIndex()
{
    if (!stream_.Get())
        return 1;
    // Inside a batch the change is only noted and 0 is returned; EndBatch or the destructor writes
    // it.
    indexChanged_ = true;
    return batches_ > 0 ? 0 : WriteIndex();
}

int TThumbnailFile::EndBatch()
{
    // Only the end of the outermost batch writes, and only when something changed.
    if (batches_ == 0 || --batches_ > 0 || !indexChanged_)
        return 0;
    return WriteIndex();
}

int TThumbnailFile::WriteIndex()
{
    if (!stream_.Get())
        return 1;
    // An index not yet loaded would otherwise be written without the entries already in the file.
    LoadIndex();
    DataStream& s = *stream_;
    // The old index's space is not free yet: the new one cannot land on it.
    const int32_t old = indexPosition_;
    const uint32_t at = Allocate(uint32_t(index_->Size(nullptr)));
    // Written and flushed before the root names it: after a failure here the root still points to
    // the old index.
    if (at == 0 || s.Seek(int32_t(at), 0) || index_->Write(s, nullptr) || s.Flush())
        return 1;
    indexPosition_ = int32_t(at);
    if (WriteRoot())
        return 1;
    // Cleared only once the root is written, so after a failure the next save or the destructor
    // tries again.
    indexChanged_ = false;
    if (old != 0)
        FreeSpace(uint32_t(old));
    return 0;
}

// Reads the record at a position and accepts it only for this photo and type. stale is set only
// after the name matched, so the caller may then give back its use. After false, record may be
// partly filled.
bool TThumbnailFile::TryLoad(TThumbnailRecord& record, int32_t position, const NFSName& file,
                             const FileTypePtr& type, bool noCheck, bool& stale)
{
    stale = false;
    DataStream& s = *stream_;
    int32_t tag = 0;
    if (position < 32 || s.Seek(position, 0) || ReadLong(s, tag) || uint32_t(tag) != kThumbTag)
        return false;
    // The record's size, for the pixel check, is read ahead of the frame's own read.
    if (ReadLong(s, record.readSize) || s.Seek(position + 4, 0) || record.Read(s))
        return false;
    if (TypeCodeOf(record.type) != TypeCodeOf(type))
        return false;
    // A position reused by another photo's record is not this photo's thumbnail.
    if (record.name.IsNull() || !record.name.Equals(file))
        return false;
    if (!noCheck && IsThumbnailStale(file, record.fileSize, record.modified, record.created)) {
        stale = true;
        return false;
    }
    return true;
}

// Gives back one use of a record and frees the record with the last one. With a name given, a
// record that belongs to another photo is left alone.
int TThumbnailFile::ReleaseThumbnail(int32_t position, const NFSName& file)
{
    if (!stream_.Get() || position < 32)
        return 1;
    DataStream& s = *stream_;
    int32_t tag = 0, size = 0, count = 0;
    if (s.Seek(position, 0) || ReadLong(s, tag) || uint32_t(tag) != kThumbTag)
        return 1;
    if (ReadLong(s, size))
        return 1;
    // The use count is the body's first field, 8 bytes into the record.
    const int32_t countAt = s.Tell();
    if (ReadLong(s, count))
        return 1;
    if (!file.IsNull()) {
        NFSName stored;
        if (ReadNameAndVolume(s, stored) || stored.IsNull() || !stored.Equals(file))
            return 1;
    }
    if (count <= 1) {
        // The index stops naming the record before its space is freed.
        LoadIndex();
        TThumbnailIndexEntry* e = index_->FindByPosition(position);
        if (e) {
            index_->Remove(e);
            delete e;
        }
        // A record that no entry names leaves the index unchanged, so there is nothing to save.
        const int saved = e ? SaveIndex() : 0;
        FreeSpace(uint32_t(position));
        return saved;
    }
    // Reading the name moved the stream, hence the seek back. Only the count changes, in place,
    // and the index stays as it is.
    if (s.Seek(countAt, 0) || WriteLong(s, count - 1))
        return 1;
    return s.Flush() ? 1 : 0;
}

// Finds or makes a photo's thumbnail. A caller that already holds a use passes its position and no
// newUse, and no use is added when that record still serves. In the other successful cases one use
// is counted and the position handed back. The outputs for size, dates and position are filled
// only when it answers true, apart from position being zeroed when the held one fails.
bool TThumbnailFile::GetThumbnail(const NFSName& file, const FileTypePtr& type, int16_t maxWidth, int16_t maxHeight,
                                  std::unique_ptr<TThumbnailImage>* image, int32_t* size, int32_t* created,
                                  int32_t* modified, int32_t* position, bool newUse, bool noCheck)
{
    if (!stream_.Get() || file.IsNull())
        return false;
    std::unique_ptr<TThumbnailRecord> record(MakeRecord());
    bool found = false;
    bool made = false;
    int32_t at = 0;
    const int32_t stored = position ? *position : 0;
    if (!newUse && stored != 0) {
        bool stale = false;
        if (TryLoad(*record, stored, file, type, noCheck, stale)) {
            found = true;
            at = stored;
        } else {
            // The caller's use is given back only when the record is this photo's; either way
            // the caller holds no use from here on.
            if (stale)
                ReleaseThumbnail(stored, file);
            // The held use no longer counts, so whatever is found or made below needs a new one.
            newUse = true;
            if (position)
                *position = 0;
        }
    }
    if (!found) {
        LoadIndex();
        if (TThumbnailIndexEntry* e = index_->FindByName(file)) {
            const int32_t p = e->GetPosition();
            // A fresh record, because the failed attempt may have left its fields half filled.
            record.reset(MakeRecord());
            bool stale = false;
            if (TryLoad(*record, p, file, type, noCheck, stale)) {
                found = true;
                at = p;
            }
        }
    }
    if (!found) {
        std::unique_ptr<TThumbnailImage> img;
        // An image brought by the caller is stored as it is, even with noCheck, and nothing is
        // rendered.
        if (image && *image) {
            img = std::move(*image);
        } else if (!noCheck && maker_ && maxWidth > 0 && maxHeight > 0) {
            file->Refresh();
            if (file->IsAvailable() && file->Exists()) {
                std::vector<uint32_t> buffer(size_t(maxWidth) * maxHeight, 0);
                int16_t w = maxWidth, h = maxHeight;
                // The sides come back through w and h and are checked against the buffer before
                // anything is copied from it.
                if (maker_->RenderThumbnail(file, type, buffer.data(), w, h) && w > 0 && h > 0 && w <= maxWidth &&
                    h <= maxHeight) {
                    img = std::make_unique<TThumbnailImage>();
                    img->width = w;
                    img->height = h;
                    // The image lies packed at the buffer's start: 60 by 40 in a buffer for 128 by
                    // 128 is its first 2400 values.
                    img->pixels.assign(buffer.begin(), buffer.begin() + ptrdiff_t(w) * h);
                }
            }
        }
        if (img) {
            record.reset(MakeRecord());
            // The size and dates stored here are what IsThumbnailStale compares later, so they are
            // refreshed first.
            file->Refresh();
            record->Set(file, type, std::move(img), int32_t(file->GetSize()), int32_t(file->GetCreationTime()),
                        int32_t(file->GetModificationTime()));
            // Measured before the use is counted; the count has a fixed width, so the size still
            // holds at writing.
            at = int32_t(Allocate(uint32_t(record->Size(nullptr))));
            if (at != 0) {
                // Clears out every entry of this name, so that the new one is the only one found.
                while (TThumbnailIndexEntry* old = index_->FindByName(file)) {
                    index_->Remove(old);
                    delete old;
                }
                index_->Add(index_->MakeEntry(file, at));
            }
            newUse = true;
            found = true;
            made = true;
        }
    }
    int32_t writeError = 0;
    if (found && newUse) {
        DataStream& s = *stream_;
        if (at != 0) {
            record->useCount += 1;
            int failed;
            if (made) {
                failed = s.Seek(at, 0) || record->Write(s, nullptr);
            } else {
                // A stored record is given its new count in place: its texts may not measure
                // what they measured when it was written.
                failed = s.Seek(at + 8, 0) || WriteLong(s, record->useCount) || s.Flush();
            }
            if (failed) {
                // Kept before the release, which uses the same stream and may change its error.
                writeError = s.Error();
                ReleaseThumbnail(at);
                at = 0;
            }
        }
        // Only a new record changes the index (a new use is counted in the record).
        while (made && SaveIndex() && at != 0) {
            writeError = s.Error();
            ReleaseThumbnail(at);
            at = 0;
        }
    }
    if (made) {
        // A thumbnail that could not be stored is not found: its entry is not drawn again from a record
        // that is not there, so nothing makes it again and again. A full disk is said once.
        if (at == 0)
            TellStoreFailure(writeError ? writeError : stream_->Error());
        else
            diskFullTold_ = false;
        found = found && at != 0;
    }
    if (found) {
        // An image moved out above comes back here from the record; one the caller still holds is
        // not replaced.
        if (image && !*image)
            *image = std::move(record->image);
        record->image.reset();
        if (size)
            *size = record->fileSize;
        if (created)
            *created = record->created;
        if (modified)
            *modified = record->modified;
        if (position)
            *position = at;
    }
    return found;
}

void TThumbnailFile::TellStoreFailure(int32_t error)
{
    // Told once; GetThumbnail clears the flag when a thumbnail is stored again.
    if (diskFullTold_ || !stream_.Get() || stream_->Name().IsNull())
        return;
    // A buffered write's failure may surface as a later seek's or flush's: the file system says
    // whether it is full.
    if (error != kErrDiskFull) {
        MBString path;
        stream_->Name()->GetNativePath(path);
        struct statvfs v {};
        // Counts the room open to ordinary users: 15 blocks of 4096 are 61440 and count as full,
        // 16 are 65536 and do not. Other failures are not reported.
        if (::statvfs(path.CStr(), &v) != 0 || uint64_t(v.f_bavail) * v.f_frsize >= kRoomForARecord)
            return;
    }
    diskFullTold_ = true;
    if (ErrorReporter* reporter = GetErrorReporter())
        reporter->Run(stream_->Name(), FileTypePtr::ConstructUnknown(), kErrDiskFull, 0);
}
