#pragma once
// Image objects: images that hand out and take rectangles of 32-bit pixel words, and the copy
// between any two of them (transfer loops, retry, progress).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

class TImageObject {
 public:
  TImageObject() = default;
  TImageObject(uint32_t width, uint32_t height, float resolution);
  virtual ~TImageObject();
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

  // The size the save-as windows show: measured on the picture being saved while its options are
  // chosen (types with a sample writer), else the first estimate, or the second when it is 0.
  uint64_t EstimateSize();
  // A writer of this object's type and save options for a file of w x h pixels, with which the
  // shown estimate measures the picture; none for types whose estimate is exact.
  virtual std::unique_ptr<TImageObject> MakeSampleWriter(const std::string& /*path*/, uint32_t /*w*/,
                                                         uint32_t /*h*/) {
    return nullptr;
  }
  // Changes when an option that changes the sample writer's output changes.
  virtual uint64_t SampleOptionsKey() { return 0; }
  // The picture that is about to be written here (not owned; null ends the measuring).
  void SetEstimateSource(TImageObject* source);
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

  // Rows first .. first + rows.height of the picture that source gives this object, at this
  // object's size, read as this object's copy reads them; false when the copy reads otherwise.
  virtual bool ReadEstimateRows(TImageObject* /*source*/, int32_t /*first*/, const PixelBuffer& /*rows*/) {
    return false;
  }

  friend class TransferRun;

 private:
  // A picture drawn for the size estimate: the whole source fitted into w x h, tiles of it at
  // this object's size side by side, or the corner of another sample (the kind says which).
  struct Sample {
    int32_t kind = 0;
    uint32_t w = 0, h = 0;        // the sample's pixels
    uint32_t forW = 0, forH = 0;  // this object's size when drawn
    std::vector<uint32_t> pixels;
    struct Written {
      uint64_t key, bytes;
    };
    std::vector<Written> written;  // by the writer's options
  };
  // The measured size, 0 when it cannot be measured.
  uint64_t MeasuredSize();
  // The picture of the estimate source a sample stands for, drawn once and kept; null when it
  // cannot be drawn.
  const Sample* DrawnSample(int32_t kind, uint32_t w, uint32_t h);
  // Bytes of the sample written by the sample writer, 0 when it cannot be written.
  uint64_t SampleBytes(const Sample& sample);

  TImageObject* estimateSource = nullptr;
  std::vector<std::unique_ptr<Sample>> samples;  // kept while the source stays
};

// Sets the destination's estimate source for the life of the guard.
class EstimateSourceScope {
 public:
  EstimateSourceScope(TImageObject* destination, TImageObject* source) : destination(destination) {
    destination->SetEstimateSource(source);
  }
  ~EstimateSourceScope() { destination->SetEstimateSource(nullptr); }
  EstimateSourceScope(const EstimateSourceScope&) = delete;
  EstimateSourceScope& operator=(const EstimateSourceScope&) = delete;

 private:
  TImageObject* destination;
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
