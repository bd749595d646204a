/*
 * Moves fixed-width values between memory and a C stream, and builds on that to store and restore
 * whole graphs of collectables. The typed Read and Write overloads turn values into little-endian
 * bytes and go through ReadRaw and WriteRaw; once the error flag is set, stream transfers stop
 * until ClearErr. Store and Restore recurse through saveGuts and restoreGuts, and nested calls on
 * a thread share one context that numbers the objects. Both sides must number objects in the same
 * order, since a repeated object is stored only as its number.
 */
#include "rw/RWFile.h"

#include <sys/stat.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "rw/RWCString.h"

namespace {

// Shifts rather than copies memory, so the result does not depend on the host's byte order: 0x1234
// with n = 2 gives 0x34, 0x12.
template <class U>
void PutLE(unsigned char* b, U v, int n) {
  for (int i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}

template <class U>
U GetLE(const unsigned char* b, int n) {
  U v = 0;
  // The cast comes before the shift, because the top byte of a 64-bit value moves by 56 bits, more
  // than an int holds.
  for (int i = 0; i < n; ++i) v |= static_cast<U>(b[i]) << (8 * i);
  return v;
}

}  // namespace

RWFile::RWFile(const char* name, const char* mode) : name_(name ? name : "") {
  if (!name) return;
  if (mode) {
    fp_ = std::fopen(name, mode);
  } else {
    // "wb+" empties an existing file, so it is tried only after "rb+" has failed.
    fp_ = std::fopen(name, "rb+");
    if (!fp_) fp_ = std::fopen(name, "wb+");
  }
}

RWFile::~RWFile() {
  if (fp_) std::fclose(fp_);
}

bool RWFile::Exists(const char* name) {
  struct stat st;
  return name && ::stat(name, &st) == 0;
}

bool RWFile::ReadRaw(void* p, std::size_t n) {
  if (!fp_ || error_) return false;
  // A zero-length read succeeds without touching p, even at the end of the file.
  if (n == 0) return true;
  if (std::fread(p, 1, n, fp_) != n) {
    error_ = true;
    return false;
  }
  return true;
}

bool RWFile::WriteRaw(const void* p, std::size_t n) {
  // Tested before fp_, because a counting file has no stream and would be refused below.
  if (counting_) {
    count_ += n;
    return true;
  }
  if (!fp_ || error_) return false;
  if (n == 0) return true;
  if (std::fwrite(p, 1, n, fp_) != n) {
    error_ = true;
    return false;
  }
  return true;
}

bool RWFile::Read(char& v) { return ReadRaw(&v, 1); }
bool RWFile::Read(unsigned char& v) { return ReadRaw(&v, 1); }

bool RWFile::Read(std::int16_t& v) {
  std::uint16_t u;
  if (!Read(u)) return false;
  // Reinterprets the bit pattern: the bytes FE FF give 0xFFFE, which becomes -2.
  v = static_cast<std::int16_t>(u);
  return true;
}

bool RWFile::Read(std::uint16_t& v) {
  unsigned char b[2];
  if (!ReadRaw(b, 2)) return false;
  v = GetLE<std::uint16_t>(b, 2);
  return true;
}

bool RWFile::Read(std::int32_t& v) {
  std::uint32_t u;
  if (!Read(u)) return false;
  v = static_cast<std::int32_t>(u);
  return true;
}

bool RWFile::Read(std::uint32_t& v) {
  unsigned char b[4];
  if (!ReadRaw(b, 4)) return false;
  v = GetLE<std::uint32_t>(b, 4);
  return true;
}

bool RWFile::Read(float& v) {
  std::uint32_t u;
  if (!Read(u)) return false;
  std::memcpy(&v, &u, 4);
  return true;
}

bool RWFile::Read(double& v) {
  unsigned char b[8];
  if (!ReadRaw(b, 8)) return false;
  std::uint64_t u = GetLE<std::uint64_t>(b, 8);
  std::memcpy(&v, &u, 8);
  return true;
}

bool RWFile::Read(void* p, std::size_t n) {
  // Refuses a block longer than the rest of the file before p or the position changes, whereas a
  // short fread may already have filled part of p.
  if (n > static_cast<std::size_t>(Remaining())) {
    error_ = true;
    return false;
  }
  return ReadRaw(p, n);
}

bool RWFile::Write(char v) { return WriteRaw(&v, 1); }
bool RWFile::Write(unsigned char v) { return WriteRaw(&v, 1); }
bool RWFile::Write(std::int16_t v) { return Write(static_cast<std::uint16_t>(v)); }

bool RWFile::Write(std::uint16_t v) {
  unsigned char b[2];
  PutLE(b, v, 2);
  return WriteRaw(b, 2);
}

bool RWFile::Write(std::int32_t v) { return Write(static_cast<std::uint32_t>(v)); }

bool RWFile::Write(std::uint32_t v) {
  unsigned char b[4];
  PutLE(b, v, 4);
  return WriteRaw(b, 4);
}

bool RWFile::Write(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  return Write(u);
}

bool RWFile::Write(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  unsigned char b[8];
  PutLE(b, u, 8);
  return WriteRaw(b, 8);
}

bool RWFile::Write(const void* p, std::size_t n) { return WriteRaw(p, n); }

bool RWFile::SeekTo(long offset) {
  if (!fp_ || offset < 0) return false;
  return std::fseek(fp_, offset, SEEK_SET) == 0;
}

bool RWFile::SeekToEnd() { return fp_ && std::fseek(fp_, 0, SEEK_END) == 0; }

long RWFile::CurOffset() const { return fp_ ? std::ftell(fp_) : -1; }

long RWFile::Remaining() const {
  if (!fp_) return 0;
  // Pushes buffered writes out first, so that the size from fstat includes them.
  std::fflush(fp_);
  struct stat st;
  if (::fstat(fileno(fp_), &st) != 0) return 0;
  long pos = std::ftell(fp_);
  if (pos < 0 || st.st_size <= pos) return 0;
  return static_cast<long>(st.st_size - pos);
}

bool RWFile::IsEmpty() const {
  if (!fp_) return true;
  std::fflush(fp_);
  struct stat st;
  return ::fstat(fileno(fp_), &st) != 0 || st.st_size == 0;
}

// Unlike feof, this is true as soon as the position reaches the end, before a read has failed.
bool RWFile::Eof() const { return !fp_ || Remaining() == 0; }
bool RWFile::Flush() { return fp_ && std::fflush(fp_) == 0; }

void RWFile::ClearErr() {
  error_ = false;
  if (fp_) std::clearerr(fp_);
}

// ---- Collectables ----

namespace {

// These values are the tag bytes in stored files, so renumbering them makes existing files
// unreadable.
enum : unsigned char { kNil = 0, kNew = 1, kRef = 2 };

// One top-level store: the objects stored so far, by address.
struct StoreContext {
  int depth = 0;
  std::unordered_map<const RWCollectable*, std::uint32_t> seen;
};
// Null means that no store is running on this thread; otherwise it points to a local of the
// outermost Store or of MeasureGuts.
thread_local StoreContext* tStore = nullptr;

// One top-level restore: the objects made so far, in stream order.
struct RestoreContext {
  int depth = 0;
  // An object's index here is the number that a kRef tag carries.
  std::vector<RWCollectable*> made;
};
thread_local RestoreContext* tRestore = nullptr;

// If A's guts hold B twice, A becomes number 0 and B number 1, and the second B is written as kRef
// followed by 1.
void Store(RWFile& file, const RWCollectable* object) {
  StoreContext local;
  bool top = tStore == nullptr;
  if (top) tStore = &local;
  StoreContext& ctx = *tStore;
  if (!object) {
    file.Write(static_cast<unsigned char>(kNil));
  } else if (auto it = ctx.seen.find(object); it != ctx.seen.end()) {
    file.Write(static_cast<unsigned char>(kRef));
    file.Write(it->second);
  } else {
    // Registered before saveGuts, so that a cycle back to the object ends in a reference instead
    // of endless recursion. The size is taken before the insertion, so the first object gets 0.
    ctx.seen.emplace(object, static_cast<std::uint32_t>(ctx.seen.size()));
    file.Write(static_cast<unsigned char>(kNew));
    file.Write(static_cast<std::uint16_t>(object->isA()));
    ++ctx.depth;
    object->saveGuts(file);
    --ctx.depth;
  }
  if (top) tStore = nullptr;
}

// Needs tRestore to be set, which ReadCollectable does. A nullptr result means either nil or
// failure; the error flag tells them apart.
RWCollectable* Restore(RWFile& file) {
  RestoreContext& ctx = *tRestore;
  unsigned char tag;
  if (!file.Read(tag)) return nullptr;
  switch (tag) {
    case kNil:
      return nullptr;
    case kRef: {
      std::uint32_t n;
      if (!file.Read(n)) return nullptr;
      if (n >= ctx.made.size()) {
        file.SetError();
        return nullptr;
      }
      return ctx.made[n];
    }
    case kNew: {
      std::uint16_t id;
      if (!file.Read(id)) return nullptr;
      // Bounds the recursion that nested input can cause, and is checked before an object is
      // created.
      if (ctx.depth >= RW_MAX_RESTORE_DEPTH) {
        file.SetError();
        return nullptr;
      }
      RWCollectable* obj = getRWFactory()->create(id);
      if (!obj) {
        file.SetError();
        return nullptr;
      }
      // Added before restoreGuts, to match the numbering in Store, to let the object's own guts
      // refer to it, and to let the outermost call delete it on failure.
      ctx.made.push_back(obj);
      ++ctx.depth;
      obj->restoreGuts(file);
      --ctx.depth;
      return file.Error() ? nullptr : obj;
    }
    default:
      file.SetError();
      return nullptr;
  }
}

}  // namespace

namespace rw_detail {

RWspace MeasureGuts(const RWCollectable& object) {
  RWFile counter;
  counter.counting_ = true;
  // A separate context keeps a measurement made during a store from registering objects in the
  // outer one, which would turn their later storing into references.
  StoreContext local;
  local.seen.emplace(&object, 0);  // a cycle back to the object is a reference
  StoreContext* outer = tStore;
  tStore = &local;
  object.saveGuts(counter);
  tStore = outer;
  return static_cast<RWspace>(counter.count_);
}

RWCollectable* ReadCollectable(RWFile& file, bool (*accept)(const RWCollectable*)) {
  RestoreContext local;
  bool top = tRestore == nullptr;
  if (top) tRestore = &local;
  RWCollectable* obj = file.Error() ? nullptr : Restore(file);
  // A refused object fails the whole restore, not just this call; nil is not passed to accept.
  if (obj && accept && !accept(obj)) file.SetError();
  // A nested call deletes nothing, since its objects are in the outermost call's list.
  if (!top) return file.Error() ? nullptr : obj;
  tRestore = nullptr;
  if (file.Error()) {
    // Collections do not own their items, so each object made is deleted exactly once here.
    for (RWCollectable* p : local.made) delete p;
    return nullptr;
  }
  return obj;
}

}  // namespace rw_detail

RWFile& operator<<(RWFile& file, const RWCollectable& object) {
  Store(file, &object);
  return file;
}

RWFile& operator<<(RWFile& file, const RWCollectable* object) {
  Store(file, object);
  return file;
}

RWFile& operator>>(RWFile& file, RWCollectable*& object) {
  object = rw_detail::ReadCollectable(file);
  return file;
}

RWFile& operator<<(RWFile& file, const RWCString& s) {
  file.Write(static_cast<std::uint32_t>(s.length()));
  file.Write(s.data(), s.length());
  return file;
}

RWFile& operator>>(RWFile& file, RWCString& s) {
  std::uint32_t n;
  if (!file.Read(n)) return file;
  // Checked before the buffer is allocated, so a damaged length cannot request gigabytes. On
  // failure s keeps its old value.
  if (n > static_cast<std::uint64_t>(file.Remaining())) {
    file.SetError();
    return file;
  }
  std::string buf(n, '\0');
  if (file.Read(buf.data(), n)) s = RWCString(buf.data(), n);
  return file;
}
