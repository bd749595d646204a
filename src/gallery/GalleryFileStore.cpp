#include "gallery/GalleryFileStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/BinaryStream.h"
#include "win/SideFiles.h"

std::string NativePath(const NFSName& name)
{
    if (name.IsNull())
        return {};
    MBString p;
    name->GetNativePath(p);
    return p.CStr();
}

namespace {

// The replacement file of a save: the album is built in memory (a record's trailer is written
// after its body, by seeking back) and goes at closing, in plain writes of at most 16 KB, to a side
// file created afresh beside the album file (".AlbumFile.PID.tessaly-new", never through a link,
// the user's alone), which Commit renames over the album file (where a link of that name leads);
// any failure leaves the stream in error.
class TReplacementStream : public DataStream {
public:
    explicit TReplacementStream(const NFSName& album) : DataStream(album) {}
    ~TReplacementStream() override { Commit(false); }

    uint32_t Write(const void* data, uint32_t size, uint32_t count) override
    {
        const size_t n = size_t(size) * count;
        if (fd_ < 0 || closed_) {
            SetError(kErrNotOpen);
            return 0;
        }
        if (bytes_.size() < position_ + n)
            bytes_.resize(position_ + n);
        std::memcpy(bytes_.data() + position_, data, n);
        position_ += n;
        SetError(0);
        return count;
    }
    uint32_t Read(void*, uint32_t, uint32_t) override { return 0; }
    int32_t Flush() override { return Error(); }
    int32_t Tell() override { return int32_t(position_); }
    int32_t Size() override { return int32_t(bytes_.size()); }
    int32_t Seek(int32_t offset, int origin) override
    {
        const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(position_) : int64_t(bytes_.size());
        if (origin < 0 || origin > 2 || base + offset < 0)
            return SetError(kErrSeek);
        position_ = size_t(base + offset);
        return SetError(0);
    }
    int32_t Reserved() override { return SetError(12020); }
    bool IsOpen() override { return fd_ >= 0 && !closed_; }
    int32_t Open(int16_t, const FileTypePtr*, uint32_t) override
    {
        if (!sidefile::Resolve(NativePath(Name()), &target_))
            return SetError(kErrCannotAccess);
        sidefile::RemoveLeftovers(target_);
        side_ = sidefile::NameFor(target_, "new");
        fd_ = sidefile::Create(side_);
        if (fd_ < 0)
            return SetError(errno == ENOSPC ? kErrDiskFull : kErrCannotAccess);
        ::fchmod(fd_, 0600);
        return SetError(0);
    }
    // Writes what was built into the side file; the side file stays open for Commit.
    void Close() override
    {
        if (fd_ < 0 || closed_)
            return;
        closed_ = true;
        for (size_t done = 0; done < bytes_.size();) {
            const size_t n = std::min<size_t>(bytes_.size() - done, 16384);
            if (!sidefile::WriteFully(fd_, bytes_.data() + done, n)) {
                SetError(errno == ENOSPC ? kErrDiskFull : kErrWrite);
                break;
            }
            done += n;
        }
        bytes_.clear();
    }
    const std::string& SidePath() const { return side_; }
    // Closes and, with ok, puts the side file in the album file's place; otherwise removes it.
    bool Commit(bool ok)
    {
        if (fd_ < 0)
            return false;
        Close();
        const int fd = fd_;
        fd_ = -1;
        return sidefile::Commit(fd, side_, target_, ok && Error() == 0, false);
    }

private:
    std::vector<unsigned char> bytes_;
    size_t position_ = 0;
    int fd_ = -1;
    bool closed_ = false;
    std::string target_, side_;
};

}  // namespace

TGalleryFileStore::~TGalleryFileStore()
{
    thumbnails_.reset();
    // An unfinished save's side file goes with its stream.
    replacement_ = {};
}

NFSName TGalleryFileStore::ReplacementName(const NFSName& file)
{
    if (file.IsNull())
        return {};
    return NFSName(sidefile::NameFor(NativePath(file), "new").c_str());
}

void TGalleryFileStore::SetFile(const NFSName& file)
{
    if (file.IsNull())
        return;
    file_ = file;
    current_ = OpenGalleryStream(file, FileDataStream::kUpdateOrCreate);
    // Made here when missing (as after a damaged album was set aside): the user's alone.
    ownfile::MakePrivate(NativePath(file));
}

bool TGalleryFileStore::BeginSave()
{
    if (file_.IsNull())
        return false;
    auto* stream = new TReplacementStream(file_);
    replacement_ = SmartPtr<DataStream>(stream);
    saveError_ = 0;
    if (stream->Open(FileDataStream::kCreateTruncate, nullptr, 0)) {
        saveError_ = stream->Error();
        replacement_ = {};
        return false;
    }
    NFSName side(stream->SidePath().c_str());
    side->SetHidden(1);
    return true;
}

int TGalleryFileStore::EndSave(bool abandon)
{
    if (!replacement_.Get())
        return 1;
    auto* stream = static_cast<TReplacementStream*>(replacement_.Get());
    const NFSName side(stream->SidePath().c_str());
    stream->Close();
    const bool failed = stream->Error() != 0 || stream->LastError() != 0;
    saveError_ = failed ? (stream->Error() ? stream->Error() : kErrWrite) : 0;
    if (abandon || failed) {
        stream->Commit(false);
        replacement_ = {};
        side->Refresh();
        return 1;
    }
    // The rename replaces the album file in one step: there is never a moment without it.
    if (current_.Get())
        current_->Close();
    current_ = {};
    const bool renamed = stream->Commit(true);
    if (!renamed)
        saveError_ = errno == ENOSPC || errno == EDQUOT ? kErrDiskFull : kErrWrite;
    replacement_ = {};
    side->Refresh();
    file_->Refresh();
    current_ = OpenGalleryStream(file_, FileDataStream::kUpdateOrCreate);
    return renamed ? 0 : 1;
}

void TGalleryFileStore::OpenThumbnails(const NFSName& file, TThumbnailMaker* maker)
{
    thumbnails_.reset();
    if (file.IsNull())
        return;
    thumbnails_ = std::make_unique<TThumbnailFile>(file, maker);
    thumbnails_->MakeIndex();
    file->SetHidden(1);
}

bool TGalleryFileStore::GetThumbnail(const NFSName& file, const FileTypePtr& type, int16_t maxWidth,
                                     int16_t maxHeight, std::unique_ptr<TThumbnailImage>* image, int32_t* size,
                                     int32_t* created, int32_t* modified, int32_t* position, bool newUse,
                                     bool noCheck)
{
    if (!thumbnails_)
        return false;
    return thumbnails_->GetThumbnail(file, type, maxWidth, maxHeight, image, size, created, modified, position,
                                     newUse, noCheck);
}

void TGalleryFileStore::ReleaseThumbnail(int32_t position, const NFSName& file)
{
    if (thumbnails_)
        thumbnails_->ReleaseThumbnail(position, file);
}
