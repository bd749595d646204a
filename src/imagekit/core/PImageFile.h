#pragma once
// Base of the toolkit's open image files: the file name, an error count and the reports into
// the context's file error list.
#include <cstdint>

class FicNom;

class PImageFile {
 public:
  PImageFile();
  explicit PImageFile(const FicNom& name);
  virtual ~PImageFile();
  PImageFile(const PImageFile&) = delete;
  PImageFile& operator=(const PImageFile&) = delete;

  virtual void SignalError();
  virtual void SignalDataError();
  virtual void KeepFileOpen();
  virtual void CloseFileOnDestroy();
  virtual int64_t GetFileSize();
  virtual int32_t GetError() = 0;

  int32_t errorCount = 0;
  FicNom* fileName = nullptr;  // owned copy; null for files over a storage or stream handle

 private:
  void Record(int16_t code);
};
