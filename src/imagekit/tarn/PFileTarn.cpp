/*
 * Backs a TARN image with one binary stream, opened either by name or over a descriptor the caller
 * holds, and passes size, errors and closing behaviour through to it. The nested stream class
 * exists to reach the base stream's descriptor and error state, and the destructor deletes the
 * stream.
 */
#include "imagekit/tarn/PFileTarn.h"

#include <fcntl.h>
#include <unistd.h>

#include "foundation/BinaryStream.h"
#include "foundation/FicNom.h"

namespace {

int32_t StreamMode(int32_t mode) {
  return mode == PFileTarn::kCreate ? BinaryStream::kCreate : BinaryStream::kRead;
}

}  // namespace

// The stream, with access to the descriptor it closes at destruction.
class PFileTarn::Stream_ : public BinaryStream {
 public:
  using BinaryStream::BinaryStream;

  // The duplicate shares its file offset with the caller's descriptor, so a seek through one moves
  // the other. Descriptor 0 is refused like a negative one.
  void AdoptHandle(int32_t handle) {
    if (handle <= 0) {
      SetError(kErrNotOpen);
      return;
    }
    const int fd = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      SetError(kErrNotOpen);
      return;
    }
    AdoptDescriptor(fd, true);
  }

  // Flushes first, then carries the error over the re-adoption, so a failed flush still shows in
  // GetError.
  void SetCloseOnDestroy(bool on) {
    if (Descriptor() < 0) return;
    FlushChecked();
    const uint16_t error = Error();
    const bool sticky = Sticky();
    AdoptDescriptor(Descriptor(), on);
    if (sticky || error) SetError(error);
  }
};

PFileTarn::PFileTarn(const FicNom& name, int32_t mode)
    : PImageFile(name), stream_(new Stream_(name, StreamMode(mode), kFileType)) {}

PFileTarn::PFileTarn(const FicNom& name, int32_t mode, uint32_t bufferSize)
    : PImageFile(name), stream_(new Stream_(name, StreamMode(mode), bufferSize, kFileType)) {}

PFileTarn::PFileTarn(int32_t handle, int32_t mode) : stream_(new Stream_(handle, StreamMode(mode))) {
  stream_->AdoptHandle(handle);
}

PFileTarn::PFileTarn(int32_t handle, int32_t mode, uint32_t bufferSize)
    : stream_(new Stream_(handle, StreamMode(mode), bufferSize)) {
  stream_->AdoptHandle(handle);
}

PFileTarn::~PFileTarn() { delete stream_; }

void PFileTarn::KeepFileOpen() { stream_->SetCloseOnDestroy(false); }
void PFileTarn::CloseFileOnDestroy() { stream_->SetCloseOnDestroy(true); }
int64_t PFileTarn::GetFileSize() { return stream_->Size(); }
// The cast restores the sign of a 16-bit code: 64229 comes back as -1307.
int32_t PFileTarn::GetError() { return int16_t(stream_->Error()); }

BinaryStream* PFileTarn::Stream() const { return stream_; }
