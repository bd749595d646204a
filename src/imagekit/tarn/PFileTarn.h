#pragma once
// An open TARN file: the image file base with a binary stream over the file.
#include <cstdint>

#include "imagekit/core/PImageFile.h"

class BinaryStream;
class FicNom;

class PFileTarn : public PImageFile {
 public:
  // File type code handed to the stream.
  static constexpr uint32_t kFileType = 0x54595441;  // "TYTA"
  enum : int32_t { kRead = 0, kCreate = 1 };

  PFileTarn(const FicNom& name, int32_t mode);
  PFileTarn(const FicNom& name, int32_t mode, uint32_t bufferSize);
  // Over a caller's open descriptor (duplicated; the caller keeps its own). 0 opens nothing
  // and leaves the stream in error.
  PFileTarn(int32_t handle, int32_t mode);
  PFileTarn(int32_t handle, int32_t mode, uint32_t bufferSize);
  ~PFileTarn() override;

  void KeepFileOpen() override;
  void CloseFileOnDestroy() override;
  int64_t GetFileSize() override;
  int32_t GetError() override;

  BinaryStream* Stream() const;

 private:
  class Stream_;
  Stream_* stream_ = nullptr;
};
