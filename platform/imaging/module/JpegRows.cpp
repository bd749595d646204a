#include "imaging/module/JpegRows.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/JpegScans.h"

namespace raster {

namespace {

struct ErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  bool cut = false;  // the data ended before the image's last row of blocks
};

void Fail(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1); }
// Warnings about damaged data go on, as the general decoder does: the rows decode as far as they
// can. Data that ends before the last row of blocks is noted: libjpeg would give the rest grey,
// and the file is refused as damaged. An end marker missing after the whole image is no damage
// (the entropy decoder's look-ahead meets the end within the last row).
void Warn(j_common_ptr c, int level) {
  if (level >= 0 || !c->is_decompressor || c->err->msg_code != JWRN_JPEG_EOF) return;
  const auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->total_iMCU_rows == 0 || d->input_iMCU_row + 1 < d->total_iMCU_rows)
    reinterpret_cast<ErrorJump*>(c->err)->cut = true;
}

int32_t Dpi(double v) { return v > 0 && v < 1e6 ? int32_t(v + 0.5) : 0; }

struct Decoder {
  jpeg_decompress_struct info{};
  ErrorJump error{};
  Decoder() {
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = Fail;
    error.mgr.emit_message = Warn;
  }
  ~Decoder() { jpeg_destroy_decompress(&info); }
};

// While no rows come, the caller's callback is asked this often (with no rows) whether to go on.
constexpr auto kPollEvery = std::chrono::milliseconds(50);

// The progress monitor libjpeg calls while it reads: it ends the decoding past the scan limit (each
// scan passes over the whole image, so a small file of thousands of them takes minutes and
// gigabytes), or once the caller has stopped.
struct Progress {
  jpeg_progress_mgr mgr{};
  std::atomic<bool>* stopped = nullptr;
};

void Monitor(j_common_ptr c) {
  const auto* progress = reinterpret_cast<const Progress*>(c->progress);
  if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kMostJpegScans) Fail(c);
  if (progress->stopped && progress->stopped->load()) Fail(c);
}

// Blocks of rows in flight between the decoding thread and the caller's: a ring of kSlots blocks.
constexpr int kSlots = 3;

// Counts the scans of the stream being decoded, from its start, read apart from libjpeg's source;
// gives up (answering what it counted) once the flag is set.
using ScanCounter = std::function<int32_t(const std::atomic<bool>& stopped)>;

struct Pipe {
  Decoder* d = nullptr;
  const ScanCounter* countScans = nullptr;
  int32_t bits = 32;
  int32_t blockRows = 1;
  int32_t height = 0;
  size_t line = 0;
  std::vector<uint8_t> block[kSlots];
  std::vector<JSAMPROW> rows[kSlots];
  int32_t first[kSlots] = {};  // each slot's first row and row count
  int32_t count[kSlots] = {};
  std::mutex m;
  std::condition_variable cv;
  int64_t produced = 0, consumed = 0;
  bool stop = false;  // the caller wants no more rows
  std::atomic<bool> stopped{false};  // the same, seen by the progress monitor without the lock
  bool done = false;  // the decoding thread has ended, with result
  int32_t result = kSuccess;
};

// The slot to decode into next, -1 when the caller stopped (out of line: no lock is held while
// libjpeg runs, nor anything with a destructor that a longjmp would skip).
__attribute__((noinline)) int WaitForSlot(Pipe* p) {
  std::unique_lock<std::mutex> lock(p->m);
  p->cv.wait(lock, [p] { return p->stop || p->produced - p->consumed < kSlots; });
  return p->stop ? -1 : int(p->produced % kSlots);
}

__attribute__((noinline)) void Publish(Pipe* p, int slot, int32_t first, int32_t count) {
  {
    std::lock_guard<std::mutex> lock(p->m);
    p->first[slot] = first;
    p->count[slot] = count;
    ++p->produced;
  }
  p->cv.notify_all();
}

__attribute__((noinline)) void Finish(Pipe* p, int32_t result) {
  {
    std::lock_guard<std::mutex> lock(p->m);
    p->result = result;
    p->done = true;
  }
  p->cv.notify_all();
}

// The decoding thread: the decompression started (for a progressive file, every scan read), then
// rows into free slots until the image ends, the caller stops or the data fails. A libjpeg error
// comes back to the setjmp of this frame.
void DecodeInto(Pipe* p) {
  jpeg_decompress_struct* info = &p->d->info;
  if (setjmp(p->d->error.jump)) {
    Finish(p, kBadFormat);
    return;
  }
  // A file of more scans than any camera or editor writes is refused before the first of them is
  // decoded (and before the coefficients of the whole image are held).
  if (jpeg_has_multiple_scans(info) && p->countScans && (*p->countScans)(p->stopped) > kMostJpegScans) {
    Finish(p, kBadFormat);
    return;
  }
  jpeg_start_decompress(info);
  if (p->d->error.cut) {
    Finish(p, kBadFormat);
    return;
  }
  if (int32_t(info->output_width) * int64_t(p->bits / 8) > int64_t(p->line) || int32_t(info->output_height) != p->height) {
    Finish(p, kBadFormat);
    return;
  }
  while (info->output_scanline < info->output_height) {
    const int slot = WaitForSlot(p);
    if (slot < 0) {
      Finish(p, kStopped);
      return;
    }
    const int32_t y = int32_t(info->output_scanline);
    const int32_t want = std::min<int32_t>(p->blockRows, p->height - y);
    int32_t got = 0;
    while (got < want) {
      const auto n = int32_t(jpeg_read_scanlines(info, p->rows[slot].data() + got, JDIMENSION(want - got)));
      if (n <= 0) {
        Finish(p, kBadFormat);
        return;
      }
      got += n;
    }
    if (p->d->error.cut) {
      Finish(p, kBadFormat);
      return;
    }
    if (p->bits == 32)
      for (int32_t r = 0; r < got; ++r) {
        uint8_t* row = p->rows[slot][size_t(r)];
        for (size_t x = 3; x < p->line; x += 4) row[x] = 0;
      }
    Publish(p, slot, y, got);
  }
  jpeg_finish_decompress(info);
  Finish(p, p->d->error.cut ? kBadFormat : kSuccess);
}

// Decodes on a thread of its own while the caller's thread hands the blocks to the callback, in
// order (the callback always runs on the caller's thread). While no block comes (a progressive
// file's scans are read first), the callback is asked with no rows whether to go on.
int32_t RunPipe(Pipe& p, RowCallback callback, void* user) {
  std::thread worker(DecodeInto, &p);
  int32_t result = kSuccess;
  int32_t next = 0;  // the first row not yet handed over
  std::unique_lock<std::mutex> lock(p.m);
  for (;;) {
    const bool ready = p.cv.wait_for(lock, kPollEvery, [&p] { return p.done || p.consumed < p.produced; });
    int32_t answer = kSuccess;
    if (!ready) {
      lock.unlock();
      answer = callback(user, next, 0, nullptr);
      lock.lock();
    } else if (p.consumed < p.produced) {
      const int slot = int(p.consumed % kSlots);
      lock.unlock();
      answer = callback(user, p.first[slot], p.count[slot], p.block[slot].data());
      lock.lock();
      next = p.first[slot] + p.count[slot];
      ++p.consumed;
      p.cv.notify_all();
    }
    if (answer != kSuccess) {
      result = answer < 0 ? answer : kStopped;
      p.stop = true;
      p.stopped = true;
      p.cv.notify_all();
      break;
    }
    if (!ready || p.consumed < p.produced || !p.done) continue;
    result = p.result;
    break;
  }
  lock.unlock();
  worker.join();
  return result;
}

// The decoding after the source is set; setjmp stays in this frame while libjpeg runs on this thread.
int32_t DecodeRows(void (*setSource)(j_decompress_ptr, void*), void* source, const ScanCounter& countScans,
                   Bitmap* bitmap, int32_t bits, int32_t order, int32_t blockRows, RowCallback callback, void* user) {
  if (!bitmap || !callback || (bits != 24 && bits != 32) || blockRows <= 0) return kBadFormat;
  Decoder d;
  Progress progress;
  progress.mgr.progress_monitor = Monitor;
  // Nothing with a destructor is made between here and the last libjpeg call.
  if (setjmp(d.error.jump)) return kBadFormat;
  jpeg_create_decompress(&d.info);
  d.info.progress = &progress.mgr;
  setSource(&d.info, source);
  if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return kBadFormat;
  if (d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK) return kNotSupported;
  const uint64_t w = d.info.image_width, h = d.info.image_height;
  if (w == 0 || h == 0) return kBadFormat;
  if (w * h > kMostPixels || w > (1u << 18) || h > (1u << 18)) return kTooManyPixels;
  if (bits == 32)
    d.info.out_color_space = order == 1 ? JCS_EXT_BGRX : JCS_EXT_RGBX;
  else
    d.info.out_color_space = order == 1 ? JCS_EXT_BGR : JCS_EXT_RGB;
  // The decompression starts on the decoding thread (a progressive file reads all its scans
  // there): the size is the one it will give, at full scale.
  jpeg_calc_output_dimensions(&d.info);
  bitmap->width = int32_t(d.info.output_width);
  bitmap->height = int32_t(d.info.output_height);
  bitmap->bitsPerPixel = bits;
  bitmap->order = order;
  bitmap->orientation = 0;
  const double scale = d.info.density_unit == 1 ? 1.0 : d.info.density_unit == 2 ? 2.54 : 0.0;
  bitmap->xdpi = Dpi(d.info.X_density * scale);
  bitmap->ydpi = Dpi(d.info.Y_density * scale);
  // Past the last libjpeg call of this thread: the decoding thread has a setjmp of its own.
  std::unique_ptr<Pipe> owned(new (std::nothrow) Pipe);
  if (!owned) return kNoMemory;
  Pipe& p = *owned;
  progress.stopped = &p.stopped;
  p.d = &d;
  p.countScans = &countScans;
  p.bits = bits;
  p.blockRows = blockRows;
  p.height = bitmap->height;
  p.line = bitmap->BytesPerLine();
  try {
    for (int s = 0; s < kSlots; ++s) {
      p.block[s].assign(p.line * size_t(blockRows), 0);
      p.rows[s].resize(size_t(blockRows));
      for (int32_t i = 0; i < blockRows; ++i) p.rows[s][size_t(i)] = p.block[s].data() + size_t(i) * p.line;
    }
    return RunPipe(p, callback, user);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  } catch (const std::system_error&) {  // no thread to be had
    return kNoMemory;
  }
}

struct Memory {
  const uint8_t* data;
  size_t size;
};

}  // namespace

int32_t LoadJpegRows(const uint8_t* data, size_t size, Bitmap* bitmap, int32_t bits, int32_t order,
                     int32_t blockRows, RowCallback callback, void* user) {
  Memory memory{data, size};
  const ScanCounter count = [data, size](const std::atomic<bool>& stopped) {
    std::size_t at = 0;
    return CountJpegScans([&](uint8_t* to, std::size_t most) -> std::size_t {
      const std::size_t n = stopped ? 0 : std::min(most, size - at);
      std::memcpy(to, data + at, n);
      at += n;
      return n;
    });
  };
  return DecodeRows(
      [](j_decompress_ptr info, void* m) {
        jpeg_mem_src(info, static_cast<Memory*>(m)->data, static_cast<unsigned long>(static_cast<Memory*>(m)->size));
      },
      &memory, count, bitmap, bits, order, blockRows, callback, user);
}

int32_t LoadJpegRows(std::FILE* file, Bitmap* bitmap, int32_t bits, int32_t order, int32_t blockRows,
                     RowCallback callback, void* user) {
  if (!file) return kBadFormat;
  // Counted through the descriptor at places of its own, leaving the stream's place to libjpeg.
  const int fd = ::fileno(file);
  const off_t start = ::ftello(file);
  const ScanCounter count = [fd, start](const std::atomic<bool>& stopped) {
    off_t at = start;
    return CountJpegScans([&](uint8_t* to, std::size_t most) -> std::size_t {
      if (stopped || fd < 0 || at < 0) return 0;
      ssize_t n;
      while ((n = ::pread(fd, to, most, at)) < 0 && errno == EINTR) {
      }
      if (n <= 0) return 0;
      at += n;
      return std::size_t(n);
    });
  };
  return DecodeRows([](j_decompress_ptr info, void* f) { jpeg_stdio_src(info, static_cast<std::FILE*>(f)); }, file,
                    count, bitmap, bits, order, blockRows, callback, user);
}

int32_t ReadJpegHeader(std::FILE* file, JpegHeader* out) {
  if (!file || !out) return kBadFormat;
  Decoder d;
  if (setjmp(d.error.jump)) return kBadFormat;
  jpeg_create_decompress(&d.info);
  jpeg_stdio_src(&d.info, file);
  if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return kBadFormat;
  if (d.info.image_width == 0 || d.info.image_height == 0) return kBadFormat;
  out->width = d.info.image_width;
  out->height = d.info.image_height;
  const double scale = d.info.density_unit == 1 ? 1.0 : d.info.density_unit == 2 ? 2.54 : 0.0;
  out->xdpi = Dpi(d.info.X_density * scale);
  out->ydpi = Dpi(d.info.Y_density * scale);
  return kSuccess;
}

}  // namespace raster
