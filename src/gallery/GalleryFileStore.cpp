#include "gallery/GalleryFileStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/BinaryStream.h"

std::string NativePath(const NFSName& name)
{
    if (name.IsNull())
        return {};
    MBString p;
    name->GetNativePath(p);
    return p.CStr();
}

namespace {

// Makes a rename in the file's folder durable.
void SyncFolder(const std::string& file)
{
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The replacement file of a save: the album is built in memory (a record's trailer is written
// after its body, by seeking back) and goes to the file at closing, in plain writes of at most
// 16 KB; any failure leaves the stream in error.
class TReplacementStream : public DataStream {
public:
    explicit TReplacementStream(const NFSName& name) : DataStream(name) {}
    ~TReplacementStream() override { Close(); }

    uint32_t Write(const void* data, uint32_t size, uint32_t count) override
    {
        const size_t n = size_t(size) * count;
        if (fd_ < 0) {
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
    bool IsOpen() override { return fd_ >= 0; }
    int32_t Open(int16_t, const FileTypePtr*, uint32_t) override
    {
        const std::string path = NativePath(Name());
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        return SetError(fd_ < 0 ? kErrCannotAccess : 0);
    }
    void Close() override
    {
        if (fd_ < 0)
            return;
        for (size_t done = 0; done < bytes_.size();) {
            const size_t n = std::min<size_t>(bytes_.size() - done, 16384);
            const ssize_t w = ::write(fd_, bytes_.data() + done, n);
            if (w <= 0) {
                SetError(errno == ENOSPC ? kErrDiskFull : kErrWrite);
                break;
            }
            done += size_t(w);
        }
        if (Error() == 0 && ::fsync(fd_) != 0)
            SetError(kErrWrite);
        ::close(fd_);
        fd_ = -1;
        bytes_.clear();
    }

private:
    std::vector<unsigned char> bytes_;
    size_t position_ = 0;
    int fd_ = -1;
};

}  // namespace

TGalleryFileStore::~TGalleryFileStore()
{
    thumbnails_.reset();
    if (replacement_.Get()) {
        const std::string path = NativePath(replacement_->Name());
        replacement_->Close();
        replacement_ = {};
        ::unlink(path.c_str());
    }
}

NFSName TGalleryFileStore::ReplacementName(const NFSName& file)
{
    if (file.IsNull())
        return {};
    return NFSName((NativePath(file) + ".new").c_str());
}

void TGalleryFileStore::SetFile(const NFSName& file)
{
    if (file.IsNull())
        return;
    file_ = file;
    current_ = OpenGalleryStream(file, FileDataStream::kUpdateOrCreate);
}

bool TGalleryFileStore::BeginSave()
{
    const NFSName name = ReplacementName(file_);
    if (name.IsNull())
        return false;
    replacement_ = SmartPtr<DataStream>(new TReplacementStream(name));
    if (replacement_->Open(FileDataStream::kCreateTruncate, nullptr, 0)) {
        replacement_ = {};
        return false;
    }
    name->SetHidden(1);
    return true;
}

int TGalleryFileStore::EndSave(bool abandon)
{
    if (!replacement_.Get())
        return 1;
    const NFSName newName = replacement_->Name();
    const std::string newPath = NativePath(newName);
    replacement_->Close();
    const bool failed = replacement_->Error() != 0 || replacement_->LastError() != 0;
    replacement_ = {};
    if (abandon || failed) {
        ::unlink(newPath.c_str());
        newName->Refresh();
        return 1;
    }
    // The rename replaces the album file in one step: there is never a moment without it.
    const std::string albumPath = NativePath(file_);
    if (current_.Get())
        current_->Close();
    current_ = {};
    const bool renamed = std::rename(newPath.c_str(), albumPath.c_str()) == 0;
    if (renamed)
        SyncFolder(albumPath);
    else
        ::unlink(newPath.c_str());
    newName->Refresh();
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
