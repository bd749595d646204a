// Driving a filter module through its selectors.
#include "plugins/host/FilterRun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Runs a filter module selector by selector and carries pixels between the host and the module's
// input, mask and output areas. Run fills the record, calls the parameters, prepare and start
// selectors, then alternates AdvanceFilterState with the continue selector until all three
// rectangles are empty or something fails. Each advance fetches its areas through HoldArea, which
// reuses a held buffer or makes and fills a new one; held output reaches the host only through
// FlushOutput. The record's callbacks carry no context and find the run through gRun, so it must
// be set before the first selector is called and allows one run at a time.
FilterRunState* gRun = nullptr;
FilterAreaMemory* gAreaMemory = nullptr;
constexpr int kIdentityMap[8] = {0, 1, 2, 3, 4, 5, 6, 7};

// An inverted rectangle counts as empty too, so widths and heights need no separate sign test
// after this one.
bool Empty(const TqRect16& r) { return r.top >= r.bottom || r.left >= r.right; }
bool Covers(const TqRect16& outer, const TqRect16& inner) {
  return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
         inner.right <= outer.right;
}
TqRect16 Intersect(const TqRect16& a, const TqRect16& b) {
  TqRect16 r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
             std::min(a.right, b.right)};
  // Areas that don't meet would give an inverted rectangle; all zero is the one form callers get
  // for no overlap.
  if (Empty(r)) r = TqRect16{0, 0, 0, 0};
  return r;
}
// Halves go away from zero on both sides: 2.5 gives 3, and -2.5 gives -floor(3.0), which is -3.
int16_t RoundAway(float v) { return int16_t(v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f)); }

// A block from gAreaMemory stays with its owner and is only forgotten here; any other goes back to
// where Allocate took it from. The source is not stored in the area but tested again, so neither
// the area memory nor the installed buffer suite may change while a buffer is held.
void Release(FilterAreaState& a) {
  if (a.buffer && !gAreaMemory) {
    if (TqBufferProcs* b = InstalledPluginSuites().buffer) b->release(a.buffer);
    else std::free(a.buffer);
  }
  a.buffer = nullptr;
  a.holding = false;
  a.layout = FilterBuffer();
}

// Rows are padded to a multiple of 4 bytes: 3 planes at a width of 5 take 15 bytes, and (15 + 3) &
// ~3 makes the row 16.
bool Allocate(FilterAreaState& a, const FilterRequest& r, int planes) {
  const int32_t rowBytes = ((planes * r.Width()) + 3) & ~3;
  const int64_t bytes = int64_t(rowBytes) * r.Height();
  // The product is formed in 64 bits because the buffer suite takes a 32-bit size; an empty area
  // and one above INT32_MAX are both refused.
  if (bytes <= 0 || bytes > INT32_MAX) return false;
  void* p = nullptr;
  if (gAreaMemory) {
    p = gAreaMemory->Get(a.slot, bytes);
  } else if (TqBufferProcs* b = InstalledPluginSuites().buffer) {
    TqBufferId id = nullptr;
    if (b->allocate(int32_t(bytes), &id) != 0) return false;
    p = b->lock(id, 0);
  } else {
    p = std::malloc(std::size_t(bytes));
  }
  if (!p) return false;
  a.buffer = static_cast<uint8_t*>(p);
  // The planes of a pixel lie next to each other, so the column step equals the plane count and
  // the plane step is 1.
  a.layout = FilterBuffer{planes, rowBytes, 1, a.buffer};
  return true;
}

// Ends the run's data exchange: the record loses its pointers and rectangles, and all three
// buffers are dropped, a held output without being written. The answer is 1 so that the fetch
// functions can return it directly as their failure.
int16_t SetError(FilterRunState& run, int16_t code) {
  run.pendingError = code;
  TqFilterRecord& r = run.record;
  r.in_data = r.out_data = r.mask_data = nullptr;
  r.in_rect = r.out_rect = r.mask_rect = TqRect16{0, 0, 0, 0};
  Release(run.input);
  Release(run.mask);
  Release(run.output);
  return 1;
}

// The plane map is left out of the comparison because every request made here uses the identity
// map.
bool SameKind(const FilterRequest& a, const FilterRequest& b) {
  return a.loPlane == b.loPlane && a.hiPlane == b.hiPlane && a.scale == b.scale && a.padding == b.padding;
}

// The rectangle must lie within the held one. With a held corner at row 10, column 20, 300 bytes a
// row and 3 a column, row 12, column 25 is at 2 * 300 + 5 * 3 = 615.
uint8_t* PointInto(const FilterAreaState& a, const TqRect16& r) {
  return a.buffer + int64_t(a.layout.rowBytes) * (r.top - a.held.rect.top) +
         int64_t(a.layout.colBytes) * (r.left - a.held.rect.left);
}

// Scales the rectangle of an input or mask request by the rate.
void Scale(const FilterRunState& run, FilterRequest& q, TqFixed rate) {
  // Rates are 16.16 fixed point, so 0x10000 is 1.0 and 0x20000 gives a scale of 2. Zero and
  // negative rates leave the scale at 1.
  if (rate == 0x10000 || run.record.sampling_support != 2 || rate <= 0) return;
  const float s = float(rate) / 65536.0f;
  q.scale = s;
}
// Gives the image coordinates for the range checks only; the request keeps its own rectangle. At
// scale 2, rows 10 to 20 become rows 20 to 40.
TqRect16 Scaled(const FilterRequest& q) {
  if (q.scale == 1.0f) return q.rect;
  return TqRect16{RoundAway(q.rect.top * q.scale), RoundAway(q.rect.left * q.scale), RoundAway(q.rect.bottom * q.scale),
                  RoundAway(q.rect.right * q.scale)};
}

using ReadArea = int32_t (PSFilterPlugin::PSFilterHostIF::*)(const FilterRequest&, const FilterBuffer&);

// Points *data at the held buffer when it covers the request with the same planes, scale and
// padding; otherwise gives up the held one (write it back first with flush), makes a buffer for the
// request and has the host fill it. 0, or 1 after the run's error was set.
int HoldArea(FilterRunState& run, FilterAreaState& a, const FilterRequest& q, int planes, ReadArea read,
             void** data, int (*flush)(FilterRunState&), const FilterBuffer* source = nullptr) {
  // The held buffer may be larger than the request, so the row step stays that of the held layout;
  // this is why the fetch functions copy the steps from the layout and don't derive them from the
  // rectangle.
  if (a.holding && Covers(a.held.rect, q.rect) && SameKind(a.held, q)) {
    *data = PointInto(a, q.rect);
    return 0;
  }
  // Both ways leave the area released, which Allocate relies on, since it overwrites the buffer
  // pointer. A failed flush has already set the run's error.
  if (flush) {
    if (flush(run)) return 1;
  } else {
    Release(a);
  }
  if (!Allocate(a, q, planes)) return SetError(run, -108);
  const int32_t filled = source ? run.host->ReadOutputDataFrom(q, a.layout, *source) : (run.host->*read)(q, a.layout);
  if (filled != 0) return SetError(run, -30999);
  // Recorded only after the host has filled the buffer, so a failed read never leaves an area that
  // a later request could reuse.
  a.held = q;
  a.holding = true;
  *data = a.buffer;
  return 0;
}

int FlushOutput(FilterRunState& run);

int FetchInput(FilterRunState& run) {
  TqFilterRecord& r = run.record;
  FilterRequest q;
  q.rect = r.in_rect;
  if (Empty(q.rect)) {
    Release(run.input);
    r.in_data = nullptr;
    return 0;
  }
  q.loPlane = r.in_lo_plane;
  q.hiPlane = r.in_hi_plane;
  q.planeMap = kIdentityMap;
  // Planes count from 0 and hiPlane is included: with 3 planes in the record, 2 is the highest
  // accepted.
  if (q.loPlane < 0 || q.hiPlane < q.loPlane || q.hiPlane >= r.planes) return SetError(run, -30100);
  Scale(run, q, r.input_rate);
  const TqRect16 s = Scaled(q);
  // The test uses the scaled rectangle, since that is the part of the image the host has to read.
  const bool outside = s.top < 0 || s.left < 0 || s.bottom > run.imageHeight || s.right > run.imageWidth;
  if (outside && (!r.supports_padding || r.input_padding == TQ_PAD_ERROR)) return SetError(run, -30100);
  // A request that passed the check with error padding lies inside the image, so it needs no
  // padding and goes on as such.
  q.padding = r.input_padding == TQ_PAD_ERROR ? int16_t(TQ_PAD_NONE) : r.input_padding;
  // Worked out before HoldArea, which replaces the held request this compares with.
  run.inputFresh = !(run.input.holding && Covers(run.input.held.rect, q.rect) && SameKind(run.input.held, q));
  if (HoldArea(run, run.input, q, q.Planes(), &PSFilterPlugin::PSFilterHostIF::ReadImageData, &r.in_data, nullptr))
    return 1;
  r.in_row_bytes = run.input.layout.rowBytes;
  r.in_col_bytes = run.input.layout.colBytes;
  r.in_plane_bytes = 1;
  return 0;
}

int FetchMask(FilterRunState& run) {
  TqFilterRecord& r = run.record;
  FilterRequest q;
  q.rect = r.mask_rect;
  if (Empty(q.rect)) {
    Release(run.mask);
    r.mask_data = nullptr;
    return 0;
  }
  q.planeMap = kIdentityMap;
  Scale(run, q, r.mask_rate);
  const TqRect16 s = Scaled(q);
  // The mask is checked against the filter bounds, where the input is checked against the whole
  // image.
  if (!Covers(run.bounds, s) && (!r.supports_padding || r.mask_padding == TQ_PAD_ERROR)) return SetError(run, -30100);
  q.padding = r.mask_padding == TQ_PAD_ERROR ? int16_t(TQ_PAD_NONE) : r.mask_padding;
  if (HoldArea(run, run.mask, q, 1, &PSFilterPlugin::PSFilterHostIF::ReadMaskData, &r.mask_data, nullptr)) return 1;
  r.mask_row_bytes = run.mask.layout.rowBytes;
  return 0;
}

// Writes the held output back (clipped to the filter bounds unless the module writes outside the
// selection) and releases it.
int FlushOutput(FilterRunState& run) {
  FilterAreaState& o = run.output;
  if (!o.holding || Empty(o.held.rect)) {
    Release(o);
    return 0;
  }
  // A copy, so that clipping narrows what is written while PointInto still measures from the held
  // rectangle.
  FilterRequest q = o.held;
  if (!run.writesOutsideSelection) q.rect = Intersect(q.rect, run.bounds);
  // With an image 100 wide, held columns 90 to 110 are written as 90 to 100; padded pixels beyond
  // the edge never reach the host.
  q.rect = Intersect(q.rect, TqRect16{0, 0, int16_t(run.imageHeight), int16_t(run.imageWidth)});
  if (!Empty(q.rect)) {
    FilterBuffer b = o.layout;
    // The start moves to the clipped corner, but the row step stays that of the full buffer.
    b.data = PointInto(o, q.rect);
    if (run.host->WriteOutputData(q, b, o.masked) != 0) return SetError(run, -30999);
    // Stays false when clipping left nothing, and Run then tells the host that nothing was
    // written.
    run.outputWritten = true;
  }
  Release(o);
  return 0;
}

int FetchOutput(FilterRunState& run) {
  TqFilterRecord& r = run.record;
  FilterRequest q;
  q.rect = r.out_rect;
  // An empty rectangle still writes back the output held so far; this is how the module's last
  // area gets out.
  if (Empty(q.rect)) {
    r.out_data = nullptr;
    return FlushOutput(run);
  }
  q.loPlane = r.out_lo_plane;
  q.hiPlane = r.out_hi_plane;
  q.planeMap = kIdentityMap;
  if (q.loPlane < 0 || q.hiPlane < q.loPlane || q.hiPlane >= r.planes) return SetError(run, -30100);
  if (!Covers(run.bounds, q.rect) && (!r.supports_padding || r.output_padding == TQ_PAD_ERROR))
    return SetError(run, -30100);
  q.padding = r.output_padding == TQ_PAD_ERROR ? int16_t(TQ_PAD_NONE) : r.output_padding;
  // Taken before HoldArea changes the held request, as for the input.
  const bool fresh = !(run.output.holding && Covers(run.output.held.rect, q.rect) && SameKind(run.output.held, q));
  // An input just read over the same area holds the image's pixels the output starts from.
  const FilterAreaState& in = run.input;
  // Copying needs equal planes, an unscaled input and an area inside the image: beyond its edge
  // the input holds its own padding, which may differ from the output's.
  const bool fromInput = fresh && run.inputFresh && in.holding && in.held.scale == 1.0f &&
                         in.held.loPlane == q.loPlane && in.held.hiPlane == q.hiPlane && Covers(in.held.rect, q.rect) &&
                         Covers(TqRect16{0, 0, int16_t(run.imageHeight), int16_t(run.imageWidth)}, q.rect);
  // Points into the input buffer, which stays valid because HoldArea gives up only the output area
  // here.
  const FilterBuffer source{in.layout.colBytes, in.layout.rowBytes, 1, fromInput ? PointInto(in, q.rect) : nullptr};
  if (HoldArea(run, run.output, q, q.Planes(), &PSFilterPlugin::PSFilterHostIF::ReadOutputData, &r.out_data,
               FlushOutput, fromInput ? &source : nullptr))
    return 1;
  // Settled when the buffer is made; a reused buffer keeps its setting until it is written back,
  // even if the module changes auto_mask meanwhile.
  if (fresh) run.output.masked = r.have_mask && r.auto_mask;
  r.out_row_bytes = run.output.layout.rowBytes;
  r.out_col_bytes = run.output.layout.colBytes;
  r.out_plane_bytes = 1;
  return 0;
}

// An abort goes through SetError, so output still held at that moment is dropped unwritten.
bool Aborted(FilterRunState& run) {
  if (run.host->TestAbort()) {
    SetError(run, -128);
    return true;
  }
  return false;
}

// ---- trampolines ----

uint8_t TestAbortProc() { return gRun && gRun->host ? gRun->host->TestAbort() : 0; }
void ProgressProc(int32_t done, int32_t total) {
  if (gRun && gRun->host) gRun->host->UpdateProgress(done, total);
}
int16_t AdvanceProc() { return gRun ? AdvanceFilterState(*gRun) : int16_t(-30999); }
int16_t GetPropertyProc(uint32_t sig, uint32_t key, int32_t index, intptr_t* simple, TqHandle* complex) {
  return gRun && gRun->host ? gRun->host->GetProperty(sig, key, index, simple, complex) : int16_t(-30901);
}

// Calls a selector; a non-zero result is recorded and answers 1.
int CallSelector(FilterRunState& run, int16_t selector) {
  PSFilterPlugin& m = *run.module;
  int16_t result = 0;
  // The address of the module's data goes along with each call, so a value stored there by one
  // selector is there for the next.
  reinterpret_cast<TqFilterEntry>(m.entry)(selector, &run.record, &m.data, &result);
  if (result == 0) return 0;
  // The module's text is copied while the record still points to it.
  const uint8_t* text = run.record.error_string;
  // The first byte is the text's length, so length plus one bytes are copied, 256 at the most.
  if (text) std::memcpy(m.errorBuffer_, text, std::size_t(text[0]) + 1);
  m.errorString_ = text ? m.errorBuffer_ : nullptr;
  m.RecordError(m.MapResult(result), result, m.errorString_);
  return 1;
}

// 16.16 fixed point, rounded to nearest: 72.0 becomes 4718592.
TqFixed ToFixed(double v) { return TqFixed(std::lround(v * 65536.0)); }

}  // namespace

FilterRunState* CurrentFilterRun() { return gRun; }
void SetCurrentFilterRun(FilterRunState* run) { gRun = run; }
void SetFilterAreaMemory(FilterAreaMemory* memory) { gAreaMemory = memory; }

// Input comes before output so that FetchOutput can start from pixels just read. Once an error is
// pending, further calls answer it and fetch nothing.
int16_t AdvanceFilterState(FilterRunState& run) {
  if (run.pendingError) return run.pendingError;
  // The module may have changed the input buffer since the last advance, so only a read made in
  // this one counts as fresh.
  run.inputFresh = false;
  // A write the host carried out after answering for it failed: the run ends as on a failed write.
  if (run.host->PendingWriteResult(false) != 0) return SetError(run, -30999), run.pendingError;
  if (Aborted(run)) return run.pendingError;
  if (FetchInput(run) || Aborted(run)) return run.pendingError;
  if (run.record.have_mask && (FetchMask(run) || Aborted(run))) return run.pendingError;
  if (FetchOutput(run) || Aborted(run)) return run.pendingError;
  // No output held: every write is carried out before the module goes on.
  if (Empty(run.record.out_rect) && run.host->PendingWriteResult(true) != 0) SetError(run, -30999);
  return run.pendingError;
}

int32_t PSFilterPlugin::Run(HostInterface* hostInterface) {
  auto* host = dynamic_cast<PSFilterHostIF*>(hostInterface);
  result_.Clear();
  errorString_ = nullptr;
  // A set gRun means a run is in progress; a second one would take over its callbacks, so it is
  // refused, as is a host of the wrong type.
  if (!host || gRun) {
    result_.Record(7, -30999, nullptr);
    return result_.errorClass;
  }
  bool loaded = true;
  if (loadState_ == 0 && LoadCode() != 0) loaded = false;
  // Only the selectors are skipped after this; AfterRun and the unloading at the end still take
  // place.
  if (loaded && (Prepare() != 0 || !entry)) {
    result_.Record(4, -int32_t(ERROR_PROC_NOT_FOUND), nullptr);
    loaded = false;
  }
  if (loaded) {
    FilterRunState run;
    run.input.slot = 0, run.mask.slot = 1, run.output.slot = 2;
    run.module = this;
    run.host = host;
    // Set before any selector, since the module may call back from its first one, and cleared only
    // after the areas are released.
    gRun = &run;
    TqFilterRecord& r = run.record;
    PSImage::Info* image = host->GetImage();
    if (image && (image->GetWidth() > 32767 || image->GetHeight() > 32767)) {
      // Beyond what the record's 16-bit sizes reach: refused before the module sees it.
      result_.Record(MapResult(TQ_ERR_BAD_PARAMETERS), TQ_ERR_BAD_PARAMETERS, nullptr);
      host->EndFilter(true, true, false);
      image = nullptr;
    }
    if (image) {
      run.imageWidth = image->GetWidth();
      run.imageHeight = image->GetHeight();
      r.serial_number = host->GetSerialNumber();
      r.test_abort = TestAbortProc;
      r.update_progress = ProgressProc;
      r.parameters = parameters;
      r.image_size = TqPoint16{int16_t(run.imageHeight), int16_t(run.imageWidth)};
      const int32_t modeBit = image->GetModeBit();
      // Modules below version 4 get a plane count derived from the mode: with mode bit 8 a 4-plane
      // image shows 3 planes, and the fetch functions then refuse plane 3.
      if (majorVersion < 4) r.planes = int16_t(modeBit == 8 ? 3 : modeBit == 16 ? 4 : 1);
      else r.planes = int16_t(image->GetPlanes());
      const TqRect16 fr = host->GetFilterRect();
      r.filter_rect = Empty(fr) ? TqRect16{0, 0, int16_t(run.imageHeight), int16_t(run.imageWidth)} : fr;
      r.background = host->GetBackground();
      r.foreground = host->GetForeground();
      // The record's byte colours are the high bytes of the 16-bit ones: 0xFFFF gives 0xFF.
      r.back_colour[0] = uint8_t(r.background.red >> 8), r.back_colour[1] = uint8_t(r.background.green >> 8),
      r.back_colour[2] = uint8_t(r.background.blue >> 8);
      r.fore_colour[0] = uint8_t(r.foreground.red >> 8), r.fore_colour[1] = uint8_t(r.foreground.green >> 8),
      r.fore_colour[2] = uint8_t(r.foreground.blue >> 8);
      r.max_space = host->SpaceAvailable();
      const int16_t filterCase = host->GetFilterCase();
      r.is_floating = filterCase == TQ_CASE_FLOATING;
      r.have_mask = uint8_t(host->HasMask());
      r.auto_mask = 1;
      r.host_signature = requiredHost != kAnyHost ? requiredHost : host->GetSignature();
      const PluginSuites& suites = InstalledPluginSuites();
      r.host_proc = suites.hostProc;
      // The record wants the bit's number, not its value: mode bit 8 gives 3. The limit of 31
      // keeps the shift within an int.
      int mode = 0;
      while ((1 << mode) < modeBit && mode < 31) ++mode;
      r.image_mode = int16_t(mode);
      // Pixels per millimetre become pixels per inch: 10 gives 254.0.
      r.image_h_res = ToFixed(image->GetHorizontalResolution() * 25.4);
      r.image_v_res = ToFixed(image->GetVerticalResolution() * 25.4);
      r.float_coord = Empty(fr) ? TqPoint16{0, 0} : TqPoint16{fr.top, fr.left};
      r.whole_size = r.image_size;
      r.monitor = host->GetMonitor();
      r.platform_data = host->GetPlatformData();
      r.buffer_procs = suites.buffer;
      r.handle_procs = suites.handle;
      r.image_services_procs = suites.imageServices;
      r.resource_procs = nullptr;
      r.process_event = suites.processEvent;
      r.display_pixels = suites.displayPixels;
      r.filter_case = filterCase;
      r.advance_state = AdvanceProc;
      r.supports_absolute = uint8_t(host->SupportsAbsolute());
      r.get_property = GetPropertyProc;
      r.supports_padding = uint8_t(host->SupportsPadding());
      // Until the module chooses a padding, requests outside the permitted area are errors.
      r.input_padding = r.output_padding = r.mask_padding = TQ_PAD_ERROR;
      r.sampling_support = uint8_t(host->GetSamplingSupport());
      r.input_rate = r.mask_rate = 0x10000;
      r.colour_services = nullptr;
      r.in_non_layer_planes = r.out_non_layer_planes = r.abs_non_layer_planes = r.planes;
      host->GetInputTileSize(&r.in_tile_width, &r.in_tile_height);
      r.abs_tile_width = r.in_tile_width, r.abs_tile_height = r.in_tile_height;
      host->GetOutputTileSize(&r.out_tile_width, &r.out_tile_height);
      host->GetMaskTileSize(&r.mask_tile_width, &r.mask_tile_height);
      r.property_procs = suites.property;

      // Each case: input handling, output handling, then the flag bytes.
      const int caseIndex = std::clamp<int>(filterCase, 1, 7) - 1;
      // Four bytes per case, flags in the third: case 3 has index 2 and reads byte 2 * 4 + 2 = 10.
      // The clamp to 1 to 7 keeps an unknown case inside the table.
      const uint8_t flags = filterCaseInfo[caseIndex * 4 + 2];
      run.writesOutsideSelection = (flags & 0x08) != 0;
      run.bounds = r.filter_rect;

      // Becomes true once the start selector succeeds; from then on the finish selector is called
      // however the loop ends.
      bool toFinish = false;
      if (host->WantsParameters() && CallSelector(run, TQ_SELECT_PARAMETERS)) {
      } else {
        // Kept in the module object so that the next run's record starts with them; taken again at
        // the end, as later selectors may replace them.
        if (r.parameters) parameters = r.parameters;
        // The order matters: prepare runs before the record's buffer_space is read for the
        // reservation, and the destination gets its copy of the source, unless flag 0x01 is set,
        // before start.
        if (CallSelector(run, TQ_SELECT_PREPARE) == 0 && host->ReserveBufferSpace(r.buffer_space) == 0 &&
            ((flags & 0x01) || host->CopySourceToDestination() == 0) && CallSelector(run, TQ_SELECT_START) == 0) {
          toFinish = true;
          while (run.pendingError == 0) {
            AdvanceFilterState(run);
            if (run.pendingError) {
              // SetError leaves only the pending code, so it enters the result here; CallSelector
              // records a selector's own failure itself.
              result_.Record(MapResult(run.pendingError), run.pendingError, errorString_);
              break;
            }
            // Tested after the advance, not before, because that advance has just written back the
            // last output.
            if (Empty(r.in_rect) && Empty(r.out_rect) && Empty(r.mask_rect)) break;
            if (CallSelector(run, TQ_SELECT_CONTINUE)) break;
          }
        }
      }
      if (toFinish) {
        // The finish selector's answer is dropped, so it can't replace the result already
        // recorded.
        int16_t ignored = 0;
        reinterpret_cast<TqFilterEntry>(entry)(TQ_SELECT_FINISH, &r, &data, &ignored);
      }
      if (r.parameters) parameters = r.parameters;
      host->EndFilter(result_.errorClass != 0, !run.outputWritten, r.cannot_undo != 0);
    }
    Release(run.input);
    Release(run.mask);
    // After a failed continue selector an output may still be held; it is released without being
    // written.
    Release(run.output);
    gRun = nullptr;
  }
  AfterRun();
  if (loadState_ == 0) UnloadCode();
  return result_.errorClass;
}
