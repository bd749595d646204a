#pragma once
// Image objects: images that hand out and take rectangles of 32-bit pixel words, and the copy
// between any two of them (transfer loops, retry, progress).
#include <cstdint>

#include "engine/images/PixelBuffer.h"
#include "foundation/BinaryStream.h"
#include "foundation/IntRect.h"

class TProgressMonitor;
class ReportSink;

// Codes of the transfer protocol, besides the stream codes (12000 memory, 13000 missing file,
// 13010 read, 13020 write, 13021 disk full, 13032 bad file).
enum : int32_t {
  kErrNotProvided = 12020,
  kErrEmptyRect = 12030,
  kErrCancelled = 12040,
  kErrNoMoreBands = 12041,
  kErrResolutionTooLow = 13023,
  kErrWrongType = 13031,
};

// Shown around a copy; the application installs its busy cursor here.
using BusyCursorHook = void (*)();
void SetCopyBusyHook(BusyCursorHook hook);

class TImageObject {
 public:
  TImageObject() = default;
  TImageObject(uint32_t width, uint32_t height, float resolution);
  virtual ~TImageObject() = default;
  TImageObject(const TImageObject&) = delete;
  TImageObject& operator=(const TImageObject&) = delete;

  // flags: bit 1 allows the destination's options dialog, bit 2 the size choice of a
  // resolution-free source. Returns 1 on success; err holds the last code.
  virtual int16_t CopyTo(TImageObject* destination, int32_t& err, TProgressMonitor* progress,
                         ReportSink* reporter, int32_t flags, int32_t* compareOut, int32_t reserved);
  virtual int16_t CopyFrom(TImageObject* source, int32_t& err, TProgressMonitor* progress,
                           ReportSink* reporter, int32_t flags, int32_t* compareOut, int32_t reserved);
  virtual int16_t DrawFittedInto(const PixelBuffer& buffer, int32_t& err, TProgressMonitor* progress,
                                 ReportSink* reporter);
  virtual int32_t OpenAsSource() { return kErrBadFile; }
  // Millimetres per pixel.
  virtual double GetPixelSizeMM() { return 25.4 / double(resolution); }
  virtual void SetWidth(uint32_t w) { width = w; }
  virtual void SetHeight(uint32_t h) { height = h; }
  virtual void SetResolution(float dpi, int32_t rescale);
  virtual int32_t IsResolutionKnown() { return resolutionKnown; }
  virtual void ChooseSaveOptions(int32_t /*kinds*/) {}
  virtual int32_t IsResolutionFree() { return 0; }
  virtual int32_t HasSaveOptions() { return 0; }
  virtual uint32_t GetFileTypeCode() { return 0xFFFFFFFFu; }
  virtual IntRect GetTransferBand();
  // The band after current, in band; 0, or 12041 when there is none.
  virtual int32_t NextTransferBand(IntRect& band, const IntRect& current);
  virtual int32_t CanGiveAnyRect() { return 0; }
  virtual int32_t CanGiveScaled() { return 0; }
  virtual uint64_t GetSourceWork() { return uint64_t(width) * height; }
  virtual int16_t BeginAsSource(int32_t& err, const IntRect& peer);
  virtual int16_t GetRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err);
  virtual int16_t EndAsSource(int32_t& err);
  virtual void AbortSource() {}
  virtual int32_t DrivesCopy() { return 0; }
  virtual int32_t CanTakeAnyRect() { return 0; }
  virtual int32_t CanTakeScaled() { return 0; }
  virtual uint64_t GetDestWork() { return uint64_t(width) * height; }
  virtual int16_t BeginAsDest(int32_t& err, const IntRect& peer);
  virtual int16_t PutRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err);
  virtual int16_t EndAsDest(int32_t& err, TProgressMonitor* progress);
  virtual void AbortDest() {}
  virtual void GetPixelFormat(int32_t* colour, int32_t* bits);
  virtual int16_t ReadScaledInto(const PixelBuffer& buffer, int32_t& err, TProgressMonitor* progress);
  // Byte estimates in 64 bits.
  virtual uint64_t GetShownSizeEstimate() { return 0; }
  virtual uint64_t GetFileSizeEstimate() { return 0; }
  virtual int32_t ReportError(int32_t code, ReportSink* reporter, int32_t kind);
  // 2 when other's format holds more than this one's, else 0.
  virtual int32_t CompareFormat(TImageObject* other);

  uint64_t EstimateSize();
  // The rectangle in other's pixel space, rounded outward.
  IntRect MapRectTo(const IntRect& rect, TImageObject* other) const;
  void MarkCancelled() { cancelled = 1; }
  bool IsCancelled() const { return cancelled != 0; }

  uint32_t GetWidth() const { return width; }
  uint32_t GetHeight() const { return height; }
  float GetResolution() const { return resolution; }
  IntRect FullRect() const { return IntRect(0, 0, int32_t(width), int32_t(height)); }

 protected:
  int32_t cancelled = 0;
  float resolution = 72.0f;
  int32_t resolutionKnown = 0;
  uint32_t width = 0;
  uint32_t height = 0;

  friend class TransferRun;
};

// Runs the copy through a temporary TARN file when neither side works on arbitrary rectangles.
// Both sides are already begun; they are not begun again.
int16_t CopyThroughTemporaryTarn(TImageObject* source, TImageObject* destination, int32_t& err,
                                 TProgressMonitor* progress, ReportSink* reporter);

// The transfer loops; each returns 1 when err ends as 12041.
int16_t BandPull(TImageObject* s, TImageObject* d, int32_t& err, TProgressMonitor* p, ReportSink* r);
int16_t StripPull(TImageObject* s, TImageObject* d, int32_t& err, TProgressMonitor* p, ReportSink* r);
int16_t BandPush(TImageObject* s, TImageObject* d, int32_t& err, TProgressMonitor* p, ReportSink* r);
int16_t StripPush(TImageObject* s, TImageObject* d, int32_t& err, TProgressMonitor* p, ReportSink* r);
// Picks the loop for the pair (any-rectangle capabilities and sizes); null for the detour.
using TransferLoop = int16_t (*)(TImageObject*, TImageObject*, int32_t&, TProgressMonitor*, ReportSink*);
TransferLoop ChooseTransferLoop(TImageObject* source, TImageObject* destination);
