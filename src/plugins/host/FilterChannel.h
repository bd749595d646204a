#pragma once
// The channel between the program and the process that runs a filter module: framed messages over a
// local socket (a descriptor may travel with a message), their encoding, and the shared memory
// blocks that hold the module's pixel buffers on both sides.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/host/HostInterface.h"

// Calls of the module's process; each but kFilterOpEnd and kFilterOpAlive is answered.
enum FilterOp : uint32_t {
  kFilterOpBegin = 1,    // program -> module process: what to run
  kFilterOpEnd,          // the run's outcome
  kFilterOpAlive,        // the module's process still turns its event loop (its own dialog is up)
  kFilterOpGetImage,     // the image and every fixed answer of the run
  kFilterOpTestAbort,
  kFilterOpProgress,
  kFilterOpGetProperty,
  kFilterOpSetProperty,
  kFilterOpReserve,
  kFilterOpCopySource,
  kFilterOpRead,         // which area (0 image, 1 mask, 2 output), request, buffer
  kFilterOpWrite,        // request, buffer, masked
  kFilterOpEndFilter,
  kFilterOpSegment,      // a shared block for a slot: answered with its descriptor; before the
                         // run, the program gives the blocks it kept the same way, unasked
  kFilterOpReadFrom,     // the output area, and the area of another block holding the image there
};

constexpr uint32_t kFilterMaxMessage = 64u << 20;
// Shared blocks: 0 input, 1 mask, 2 to 5 output (the module's process puts its output areas in turn
// round block 2: the program writes the ones before while the module fills the next), 6 a band of
// the image's rows that the module's process serves input areas from.
constexpr int kFilterSlots = 7;

class FilterMessageWriter {
 public:
  template <class T>
  FilterMessageWriter& Put(const T& v) {
    const std::size_t at = bytes.size();
    bytes.resize(at + sizeof v);
    std::memcpy(bytes.data() + at, &v, sizeof v);
    return *this;
  }
  FilterMessageWriter& PutBytes(const void* data, std::size_t n) {
    Put(uint32_t(n));
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
    return *this;
  }
  FilterMessageWriter& PutString(const std::string& s) { return PutBytes(s.data(), s.size()); }
  std::vector<uint8_t> bytes;
};

// Reads what a writer wrote; a read past the end fails and every later read gives zeros.
class FilterMessageReader {
 public:
  FilterMessageReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  template <class T>
  T Get() {
    T v{};
    if (failed_ || size_ - at_ < sizeof v) {
      failed_ = true;
      return v;
    }
    std::memcpy(&v, data_ + at_, sizeof v);
    at_ += sizeof v;
    return v;
  }
  // A counted run of bytes, at most limit long.
  bool GetBytes(std::vector<uint8_t>* out, uint32_t limit);
  bool GetString(std::string* out, uint32_t limit);
  bool Failed() const { return failed_; }

 private:
  const uint8_t* data_;
  std::size_t size_, at_ = 0;
  bool failed_ = false;
};

// A request and a buffer as they cross: the buffer named by its slot and offset.
struct FilterWireArea {
  FilterRequest request;
  uint32_t slot = 0;
  int64_t offset = 0;
  int32_t colBytes = 0, rowBytes = 0, planeBytes = 1;
};
void PutArea(FilterMessageWriter& w, const FilterRequest& q, uint32_t slot, int64_t offset, const FilterBuffer& b);
// Reads and checks an area: planes 0-7, a sane scale and padding, and every byte the transfer can
// touch inside a block of blockSize bytes. False for anything else.
bool GetArea(FilterMessageReader& r, FilterWireArea* area, const std::vector<std::size_t>& blockSizes);

// One call of the module's process as the program reads it (checked; see DecodeFilterCall).
struct FilterCall {
  uint32_t op = 0;
  uint32_t which = 0;            // kFilterOpRead: the area
  FilterWireArea area;
  FilterWireArea from;           // kFilterOpReadFrom: the same rectangle and planes in another block
  bool masked = false;
  int32_t values[3] = {0, 0, 0};  // progress; reserve; end filter flags; segment slot
  int64_t bytes = 0;              // kFilterOpSegment
  uint32_t signature = 0, key = 0;
  int32_t index = 0;
  intptr_t simple = 0;
  // kFilterOpEnd
  int32_t errorClass = 0, code = 0;
  std::string text;
  intptr_t data = 0;
  bool hasParameters = false;
  std::vector<uint8_t> parameters;
};
// False when the bytes are no well-formed call or name memory outside the blocks.
bool DecodeFilterCall(const uint8_t* bytes, std::size_t size, const std::vector<std::size_t>& blockSizes,
                      FilterCall* call);

// A framed message on a stream socket, with at most one descriptor.
bool SendFilterMessage(int socket, const std::vector<uint8_t>& bytes, int fd = -1);
// False at the end of the stream or on a malformed frame. *fd: a descriptor that came with it, or -1.
bool ReceiveFilterMessage(int socket, std::vector<uint8_t>* bytes, int* fd = nullptr);

// Frames taken whole from the bytes of a channel as they come.
class FilterFrameReader {
 public:
  // Bytes that came; at most Wanted() of them.
  void Append(const uint8_t* data, std::size_t n);
  // How many more bytes the frame under way needs (0 when it is whole).
  std::size_t Wanted() const;
  // False when the frame under way announces more than kFilterMaxMessage bytes.
  bool Sound() const;
  // Moves a whole frame's body to *bytes; false while it is not whole.
  bool Take(std::vector<uint8_t>* bytes);

 private:
  std::vector<uint8_t> frame_;  // the length, then as much of the body as came
};

// The program's end of a channel: it never waits on the other process. A frame is read as its
// bytes come, and an answer waits until the socket takes it.
class FilterChannelEnd {
 public:
  // Makes the socket non-blocking.
  explicit FilterChannelEnd(int socket);
  // Reads what the socket holds now, up to the end of the frame under way (bytes that came past it
  // wait for the next frame, read when no whole frame waits); false at the end of the stream, on a
  // failure, or on a malformed frame. Descriptors that come are closed.
  bool Receive();
  // A whole frame that came, once.
  bool TakeFrame(std::vector<uint8_t>* bytes);
  // Whether a whole frame waits, read already.
  bool FrameWaits() const { return reader_.Wanted() == 0 && reader_.Sound(); }
  // Queues a frame behind what is still to go; fd goes with its first byte. False when too large.
  bool Queue(const std::vector<uint8_t>& bytes, int fd = -1);
  // Sends what the socket takes now; false when the other end is gone.
  bool Flush();
  bool Sending() const { return sent_ < out_.size(); }

 private:
  // One read of at most want bytes; waiting_ set when none were there.
  bool ReceivePiece(uint8_t* piece, std::size_t want);
  // Moves bytes read ahead into the frame under way, as far as it wants them; false on a malformed
  // frame.
  bool Feed();

  int socket_;
  bool waiting_ = false;
  FilterFrameReader reader_;
  std::vector<uint8_t> ahead_;  // bytes read past the frame under way
  std::size_t aheadAt_ = 0;
  std::vector<uint8_t> out_;
  std::size_t sent_ = 0;
  std::size_t fdAt_ = 0;  // the byte of out_ the descriptor goes with
  int fd_ = -1;
};

// A block of shared memory (a sealed memory file that cannot shrink), mapped.
class SharedPixelBlock {
 public:
  SharedPixelBlock() = default;
  ~SharedPixelBlock() { Reset(); }
  SharedPixelBlock(const SharedPixelBlock&) = delete;
  SharedPixelBlock& operator=(const SharedPixelBlock&) = delete;
  // A new block of the size.
  bool Create(std::size_t size);
  // Maps a block another process made; refused when it could shrink under the mapping.
  bool Adopt(int fd, std::size_t size);
  void Reset();
  uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  int Fd() const { return fd_; }

 private:
  // Maps the whole of fd; takes fd over (closed when the mapping fails).
  bool Map(int fd, std::size_t size);

  int fd_ = -1;
  uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A module's parameters travel as bytes: a handle's bytes, and a handle holding bytes (the given
// one resized, or a new one).
std::vector<uint8_t> HandleBytes(TqHandle h);
TqHandle BytesHandle(TqHandle h, const std::vector<uint8_t>& bytes);
