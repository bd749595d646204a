// SANE devices, options and page reading behind the scanning stand-ins.
#include "twain/SaneDevices.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "twain/SaneModule.h"
#include "win/ProgramModules.h"

namespace twain {
namespace {

// Number of live sessions whose start succeeded; SANE is initialised on the way up from 0 and shut
// down on the way back to 0.
int gInitCount = 0;
// Result of the latest ListSaneDevices, kept so that KnownSaneDevices can answer without asking
// the backends again.
std::vector<SaneDevice> gDevices;

// Longest product name in bytes, counting any number added to tell duplicates apart.
constexpr std::size_t kNameMost = 33;

// The limit is in bytes. A cut string may come out shorter than most, because a multi-byte
// character at the cut is dropped whole: continuation bytes (10xxxxxx) go first, then their lead
// byte. Strings within the limit are returned as they are.
std::string Clip(std::string s, std::size_t most)
{
    if (s.size() > most) {
        s.resize(most);
        // Do not cut a UTF-8 sequence in half.
        while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80)
            s.pop_back();
        if (!s.empty() && (static_cast<unsigned char>(s.back()) & 0x80))
            s.pop_back();
    }
    return s;
}

bool StringListHas(const SANE_Option_Descriptor* d, const char* what)
{
    if (!d || d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
        return false;
    for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s)
        if (std::strstr(*s, what))
            return true;
    return false;
}

// Answers the option's own spelling of its first feeder entry, because setting a SANE string
// option takes one of the listed values. The pointer belongs to the descriptor, so copy the text
// before changing options.
const char* FeederValue(const SANE_Option_Descriptor* d)
{
    if (!d || d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
        return nullptr;
    for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s)
        if (std::strstr(*s, "Feeder") || std::strstr(*s, "ADF"))
            return *s;
    return nullptr;
}

}  // namespace

const SaneCalls* Sane()
{
    // The lookup runs once and its result is kept, null included, so a module not found on the
    // first call is not looked for again.
    static const SaneCalls* calls = programmodule::Table<SaneCalls>(kSaneModule, kSaneEntry, kSaneCallsVersion);
    return calls;
}

SaneSession::SaneSession()
{
    // Without the module no device is ever listed, as with no backend.
    if (!Sane())
        return;
    // Only the first session calls init. If that fails, the count stays 0 and ok_ is not set here,
    // so the destructor skips its decrement and a later session tries again.
    if (gInitCount == 0) {
        SANE_Int version = 0;
        if (Sane()->init(&version, nullptr) != SANE_STATUS_GOOD)
            return;
    }
    ++gInitCount;
    ok_ = true;
}

SaneSession::~SaneSession()
{
    if (ok_ && --gInitCount == 0) {
        Sane()->exit();
    }
}

// Rebuilds the cached list in two passes, first names and then feeders, and answers a copy of it.
// When SANE is missing or its query fails, both the cache and the answer are empty.
std::vector<SaneDevice> ListSaneDevices()
{
    gDevices.clear();
    if (!Sane())
        return gDevices;
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network devices as well as local ones. The list belongs to SANE, so its
    // strings are copied below.
    if (Sane()->get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return gDevices;
    std::map<std::string, int> seen;
    for (const SANE_Device** d = list; *d; ++d) {
        SaneDevice device;
        device.device = (*d)->name ? (*d)->name : "";
        device.vendor = (*d)->vendor ? (*d)->vendor : "";
        device.model = (*d)->model ? (*d)->model : "";
        device.type = (*d)->type ? (*d)->type : "";
        std::string product = device.vendor.empty() ? device.model : device.vendor + " " + device.model;
        if (product.empty())
            product = device.device;
        // Clipping comes before counting, so two long names that differ only past the limit count
        // as duplicates too.
        product = Clip(product, kNameMost);
        // A second device of the same make gets " 2", a third " 3", within the name's length.
        if (const int n = ++seen[product]; n > 1) {
            const std::string suffix = " " + std::to_string(n);
            // The base is shortened to make room for the number: for " 2" it may keep 31 bytes,
            // giving at most 33 in all.
            product = Clip(product, kNameMost - suffix.size()) + suffix;
        }
        device.product = product;
        gDevices.push_back(device);
    }
    // Whether each has a feeder: its scan source option offers one.
    for (SaneDevice& device : gDevices) {
        SANE_Handle h = nullptr;
        // A device that cannot be opened, for instance because it is in use, stays in the list
        // without its feeder being looked up.
        if (Sane()->open(device.device.c_str(), &h) != SANE_STATUS_GOOD || !h)
            continue;
        SANE_Int count = 0;
        // SANE's option 0 holds the number of options, itself included, so the real ones run from
        // 1 to count - 1.
        if (Sane()->control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) == SANE_STATUS_GOOD)
            for (SANE_Int i = 1; i < count; ++i) {
                const SANE_Option_Descriptor* o = Sane()->get_option_descriptor(h, i);
                if (o && o->name && std::strcmp(o->name, SANE_NAME_SCAN_SOURCE) == 0)
                    device.feeder = StringListHas(o, "Feeder") || StringListHas(o, "ADF");
            }
        Sane()->close(h);
    }
    return gDevices;
}

const std::vector<SaneDevice>& KnownSaneDevices() { return gDevices; }
void ForgetSaneDevices() { gDevices.clear(); }

// Jams, open covers, I/O errors and the other statuses not named here all become
// kScanDeviceFailed. ScanPage handles the end of a frame itself before passing a read status on.
int32_t ScanResultOfStatus(int status)
{
    switch (status) {
    case SANE_STATUS_GOOD: return kScanOk;
    case SANE_STATUS_CANCELLED: return kScanStopped;
    case SANE_STATUS_NO_DOCS: return kScanNoDocuments;
    case SANE_STATUS_NO_MEM: return kScanNoMemory;
    default: return kScanDeviceFailed;
    }
}

SaneScanner::SaneScanner(const std::string& device) : device_(device) {}

SaneScanner::~SaneScanner()
{
    // A set handle means Open succeeded, so Sane() is not null here. The cancel ends any scan
    // still running before the device is closed.
    if (handle_) {
        Sane()->cancel(static_cast<SANE_Handle>(handle_));
        Sane()->close(static_cast<SANE_Handle>(handle_));
    }
}

int32_t SaneScanner::Open()
{
    if (!Sane())
        return kScanNoManager;
    SANE_Handle h = nullptr;
    const SANE_Status s = Sane()->open(device_.c_str(), &h);
    if (s != SANE_STATUS_GOOD || !h)
        return s == SANE_STATUS_NO_MEM ? kScanNoMemory : kScanDeviceFailed;
    // The handle is stored only on success; Settings, Apply and ScanPage test it before they use
    // the device.
    handle_ = h;
    return kScanOk;
}

// Answers the index of an active option, or -1. Since 0 is the option count, callers test for i >
// 0. Setting one option can activate or disable others, so look an index up again after a change
// instead of keeping it.
int SaneScanner::FindOption(const char* name) const
{
    SANE_Handle h = static_cast<SANE_Handle>(handle_);
    SANE_Int count = 0;
    if (!h || Sane()->control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* o = Sane()->get_option_descriptor(h, i);
        if (o && o->name && std::strcmp(o->name, name) == 0 && SANE_OPTION_IS_ACTIVE(o->cap))
            return i;
    }
    return -1;
}

ScanSettings SaneScanner::Settings()
{
    ScanSettings settings;
    SANE_Handle h = static_cast<SANE_Handle>(handle_);
    if (!h)
        return settings;
    if (const int i = FindOption(SANE_NAME_SCAN_MODE); i > 0) {
        const SANE_Option_Descriptor* o = Sane()->get_option_descriptor(h, i);
        if (o->type == SANE_TYPE_STRING && o->constraint_type == SANE_CONSTRAINT_STRING_LIST)
            for (const SANE_String_Const* s = o->constraint.string_list; s && *s; ++s)
                settings.modes.push_back(*s);
        // The extra zero byte ends the text even if the device fills all o->size bytes.
        std::vector<char> value(std::size_t(std::max<SANE_Int>(o->size, 1)) + 1, 0);
        if (Sane()->control_option(h, i, SANE_ACTION_GET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD)
            settings.mode = value.data();
    }
    if (const int i = FindOption(SANE_NAME_SCAN_RESOLUTION); i > 0) {
        const SANE_Option_Descriptor* o = Sane()->get_option_descriptor(h, i);
        // SANE_TYPE_FIXED holds 16.16 fixed point, so 300 dpi arrives as 19660800; adding 0.5
        // rounds to the nearest whole number. Other types hold the dpi directly.
        const auto toDpi = [o](SANE_Word w) {
            return o->type == SANE_TYPE_FIXED ? int32_t(SANE_UNFIX(w) + 0.5) : int32_t(w);
        };
        if (o->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            const SANE_Word* w = o->constraint.word_list;
            // The first word of a SANE word list is its length: {3, 75, 150, 300} gives three
            // resolutions, read from w[1] to w[3].
            for (SANE_Word k = 1; w && k <= w[0]; ++k)
                settings.resolutions.push_back(toDpi(w[k]));
        } else if (o->constraint_type == SANE_CONSTRAINT_RANGE) {
            // A range is offered as the common resolutions inside it: 75 to 600 gives 75, 100,
            // 150, 200, 300 and 600.
            const int32_t lo = toDpi(o->constraint.range->min), hi = toDpi(o->constraint.range->max);
            for (int32_t dpi : {50, 75, 100, 150, 200, 300, 600, 1200, 2400})
                if (dpi >= lo && dpi <= hi)
                    settings.resolutions.push_back(dpi);
        }
        SANE_Word value = 0;
        // The size test keeps the device from writing more than the one word that value can hold.
        if (o->size == sizeof(SANE_Word) &&
            Sane()->control_option(h, i, SANE_ACTION_GET_VALUE, &value, nullptr) == SANE_STATUS_GOOD)
            settings.dpi = toDpi(value);
        // The current value must be among the choices even when it is not a common one: with 100
        // and 200 listed and 160 set, the list becomes 100, 160, 200.
        if (settings.dpi > 0 &&
            std::find(settings.resolutions.begin(), settings.resolutions.end(), settings.dpi) ==
                settings.resolutions.end()) {
            settings.resolutions.push_back(settings.dpi);
            std::sort(settings.resolutions.begin(), settings.resolutions.end());
        }
    }
    if (const int i = FindOption(SANE_NAME_SCAN_SOURCE); i > 0)
        settings.feeder = FeederValue(Sane()->get_option_descriptor(h, i)) != nullptr;
    return settings;
}

// Sets mode, resolution and source in that order, looking each up afresh because an earlier
// setting may change which options are active. Options the device lacks, an empty mode and a dpi
// of 0 are skipped without an error.
int32_t SaneScanner::Apply(const ScanSettings& settings)
{
    SANE_Handle h = static_cast<SANE_Handle>(handle_);
    if (!h)
        return kScanDeviceFailed;
    if (const int i = FindOption(SANE_NAME_SCAN_MODE); i > 0 && !settings.mode.empty()) {
        const SANE_Option_Descriptor* o = Sane()->get_option_descriptor(h, i);
        // The buffer covers at least o->size bytes, which the device may read or write back, and
        // also the whole mode text with its ending zero.
        std::vector<char> value(std::size_t(std::max<SANE_Int>(o->size, 1)) + settings.mode.size() + 1, 0);
        std::memcpy(value.data(), settings.mode.c_str(), settings.mode.size());
        if (Sane()->control_option(h, i, SANE_ACTION_SET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
            return kScanDeviceFailed;
    }
    if (const int i = FindOption(SANE_NAME_SCAN_RESOLUTION); i > 0 && settings.dpi > 0) {
        const SANE_Option_Descriptor* o = Sane()->get_option_descriptor(h, i);
        SANE_Word value = o->type == SANE_TYPE_FIXED ? SANE_FIX(settings.dpi) : SANE_Word(settings.dpi);
        if (o->size == sizeof(SANE_Word) &&
            Sane()->control_option(h, i, SANE_ACTION_SET_VALUE, &value, nullptr) != SANE_STATUS_GOOD)
            return kScanDeviceFailed;
    }
    if (const int i = FindOption(SANE_NAME_SCAN_SOURCE); i > 0) {
        const SANE_Option_Descriptor* o = Sane()->get_option_descriptor(h, i);
        const char* feeder = FeederValue(o);
        // Without the feeder, the first listed source is taken. If the feeder is wanted but none
        // is listed, want is null and the source stays as it is.
        const char* want = settings.useFeeder ? feeder
                           : o->constraint_type == SANE_CONSTRAINT_STRING_LIST ? o->constraint.string_list[0]
                                                                               : nullptr;
        if (want && o->type == SANE_TYPE_STRING) {
            std::vector<char> value(std::size_t(std::max<SANE_Int>(o->size, 1)) + std::strlen(want) + 1, 0);
            std::memcpy(value.data(), want, std::strlen(want));
            // A refusal here does not change the result, unlike one for mode or resolution.
            Sane()->control_option(h, i, SANE_ACTION_SET_VALUE, value.data(), nullptr);
        }
    }
    return kScanOk;
}

namespace {

// One sample of a line as an 8-bit value.
uint8_t Sample(const uint8_t* line, int32_t index, int depth)
{
    switch (depth) {
    // Bits run from the high end of each byte: index 10 is in byte 1 under mask 0x20.
    case 1: return (line[index >> 3] & (0x80 >> (index & 7))) ? 0 : 255;  // 1 is black
    case 16: {
        uint16_t v = 0;
        std::memcpy(&v, line + 2 * index, 2);  // host order
        // The high byte is kept, so 0xABCD becomes 0xAB.
        return uint8_t(v >> 8);
    }
    default: return line[index];
    }
}

}  // namespace

// Reads one page into rgb, then copies it to the bitmap, which is untouched until all frames have
// arrived. Every return inside the frame loop cancels the scan first, so a failed or stopped page
// leaves no acquisition running.
int32_t SaneScanner::ScanPage(raster::Bitmap* bitmap, const std::function<bool(int32_t, int32_t)>& progress)
{
    SANE_Handle h = static_cast<SANE_Handle>(handle_);
    if (!h || !bitmap)
        return kScanDeviceFailed;
    // Read back from the device, which may have rounded the requested value; stays 0 when it
    // cannot be read.
    int32_t dpi = 0;
    if (const int i = FindOption(SANE_NAME_SCAN_RESOLUTION); i > 0) {
        const SANE_Option_Descriptor* o = Sane()->get_option_descriptor(h, i);
        SANE_Word value = 0;
        if (o->size == sizeof(SANE_Word) &&
            Sane()->control_option(h, i, SANE_ACTION_GET_VALUE, &value, nullptr) == SANE_STATUS_GOOD)
            dpi = o->type == SANE_TYPE_FIXED ? int32_t(SANE_UNFIX(value) + 0.5) : int32_t(value);
    }
    // Frames until the last one; three-pass scanners send red, green and blue apart.
    std::vector<uint8_t> rgb;  // top-down, 3 bytes a pixel, red first
    int32_t width = 0, lines = 0;
    bool last = false;
    while (!last) {
        SANE_Status s = Sane()->start(h);
        if (s != SANE_STATUS_GOOD) {
            Sane()->cancel(h);
            return ScanResultOfStatus(s);
        }
        SANE_Parameters p{};
        // Parameters are exact only after start, so they are checked here for each frame. The
        // limit of 131072 pixels and lines keeps the 32-bit sample indexes in range. A line count
        // of -1, SANE's mark for an unknown length, passes.
        if (Sane()->get_parameters(h, &p) != SANE_STATUS_GOOD || p.bytes_per_line <= 0 || p.pixels_per_line <= 0 ||
            (p.depth != 1 && p.depth != 8 && p.depth != 16) ||
            p.pixels_per_line > 1 << 17 || p.lines > 1 << 17) {
            Sane()->cancel(h);
            return kScanDeviceFailed;
        }
        last = p.last_frame != 0;
        // Colour planes are merged by pixel position in one buffer, so all frames must have the
        // same width.
        if (width != 0 && width != p.pixels_per_line) {
            Sane()->cancel(h);
            return kScanDeviceFailed;
        }
        width = p.pixels_per_line;
        const int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
        int plane = -1;  // which colour a single-colour frame carries; -1 grey
        if (p.format == SANE_FRAME_RED)
            plane = 0;
        else if (p.format == SANE_FRAME_GREEN)
            plane = 1;
        else if (p.format == SANE_FRAME_BLUE)
            plane = 2;
        const std::size_t bpl = std::size_t(p.bytes_per_line);
        std::vector<uint8_t> line(bpl);
        std::size_t filled = 0;
        int32_t row = 0;
        const int32_t expected = p.lines;
        for (;;) {
            SANE_Int got = 0;
            // A read may return less than a line, so pieces gather in line until it is full: with
            // 3000 bytes a line, three reads of 1000 make one row. An incomplete line at the end
            // of a frame is dropped.
            s = Sane()->read(h, line.data() + filled, SANE_Int(bpl - filled), &got);
            if (s == SANE_STATUS_EOF)
                break;
            if (s != SANE_STATUS_GOOD) {
                Sane()->cancel(h);
                return ScanResultOfStatus(s);
            }
            filled += std::size_t(got);
            if (filled < bpl)
                continue;
            filled = 0;
            if (expected > 0 && row >= expected)
                continue;  // a device that sends more lines than it said
            // The buffer grows a row at a time, as the length may be unknown. Later colour frames
            // find their rows already there and fill in their own byte, leaving the other planes
            // intact.
            if (std::size_t(row + 1) * std::size_t(width) * 3 > rgb.size()) {
                try {
                    rgb.resize(std::size_t(row + 1) * std::size_t(width) * 3, 0);
                } catch (const std::bad_alloc&) {
                    Sane()->cancel(h);
                    return kScanNoMemory;
                }
            }
            uint8_t* out = rgb.data() + std::size_t(row) * std::size_t(width) * 3;
            for (int32_t x = 0; x < width; ++x) {
                if (channels == 3) {
                    for (int c = 0; c < 3; ++c)
                        out[3 * x + c] = Sample(line.data(), 3 * x + c, p.depth);
                } else if (plane >= 0) {
                    out[3 * x + plane] = Sample(line.data(), x, p.depth);
                } else {
                    const uint8_t v = Sample(line.data(), x, p.depth);
                    out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
                }
            }
            ++row;
            // Rows count from 1 again in each frame, and expected may be -1. Answering false stops
            // the scan.
            if (progress && !progress(row, expected)) {
                Sane()->cancel(h);
                return kScanStopped;
            }
        }
        // Frames may differ in length; the page takes the longest, and samples a shorter one lacks
        // stay 0.
        lines = std::max(lines, row);
    }
    Sane()->cancel(h);
    // A device that ended without one complete line has given no page.
    if (width <= 0 || lines <= 0)
        return kScanDeviceFailed;
    bitmap->width = width;
    bitmap->height = lines;
    bitmap->bitsPerPixel = 24;
    bitmap->order = 1;
    bitmap->orientation = 0;
    bitmap->xdpi = bitmap->ydpi = dpi;
    if (!bitmap->Allocate())
        return kScanNoMemory;
    for (int32_t y = 0; y < lines; ++y) {
        const uint8_t* in = rgb.data() + std::size_t(y) * std::size_t(width) * 3;
        uint8_t* out = bitmap->Row(y);
        for (int32_t x = 0; x < width; ++x) {
            // Red and blue change places, as the bitmap's rows are written blue first: 10, 20, 30
            // in rgb becomes 30, 20, 10.
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return kScanOk;
}

}  // namespace twain
