/*
 * Gives tests UTF-8 and UTF-16 conversion, a self-deleting folder, whole-file reading and writing,
 * a checksum, repeatable filler bytes, a script runner and a recursive storage reader. File names
 * start in TempDir as UTF-8 and pass through U16 where the storage calls want wide strings.
 * Pattern makes stream contents that can be made again from the same size and seed, so a test need
 * not keep them. WalkAll releases what it opens at each level before going on.
 */
#pragma once
// Helpers shared by the compound-file tests.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ole/ole.h"

namespace oletest {

inline std::u16string U16(const std::string& s) {
  LPOLESTR w = OleStrFromUtf8(s.c_str());
  std::u16string out(w);
  CoTaskMemFree(w);
  return out;
}

inline std::string U8(LPCOLESTR s) {
  // One UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair makes four from two units),
  // and one byte more holds the terminator.
  std::string out(OleStrLen(s) * 3 + 1, '\0');
  out.resize(OleStrToUtf8(s, out.data(), out.size()));
  return out;
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/oletestXXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::u16string WFile(const std::string& name) const { return U16(File(name)); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The file's first `most` bytes (all of it by default).
inline std::vector<uint8_t> ReadBytes(const std::string& path, size_t most = SIZE_MAX) {
  // Opening at the end makes tellg give the size; a file that does not open gives -1 and so an
  // empty vector.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const auto end = in.tellg();
  std::vector<uint8_t> bytes(end > 0 ? std::min<size_t>(size_t(end), most) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // The mask 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the low bits of such a generator repeat after short periods.
    v[i] = static_cast<uint8_t>(x >> 16);
  }
  return v;
}

// Runs a script of this folder with the system python (which has olefile) and answers its output.
inline std::string RunPython(const std::string& script, const std::string& args, int* status) {
  std::string cmd = std::string("/usr/bin/python3 ") + TESSALY_SOURCE_DIR + "/tests/" + script +
                    " " + args + " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

// Walks every storage and stream below a storage, reading all bytes; answers the first failure.
inline HRESULT WalkAll(IStorage* stg, int depth = 0) {
  // Bounds the recursion, so a damaged file whose storages nest without end gives an error and not
  // a stack overflow.
  if (depth > 64) return E_FAIL;
  IEnumSTATSTG* en = nullptr;
  HRESULT hr = stg->EnumElements(0, nullptr, 0, &en);
  if (FAILED(hr)) return hr;
  STATSTG st;
  HRESULT result = S_OK;
  while (en->Next(1, &st, nullptr) == S_OK) {
    if (st.type == STGTY_STORAGE) {
      IStorage* sub = nullptr;
      hr = stg->OpenStorage(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub);
      if (SUCCEEDED(hr)) {
        hr = WalkAll(sub, depth + 1);
        sub->Release();
      }
    } else {
      IStream* s = nullptr;
      hr = stg->OpenStream(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s);
      if (SUCCEEDED(hr)) {
        std::vector<uint8_t> buf(65536);
        ULONG got = 0;
        do {
          hr = s->Read(buf.data(), static_cast<ULONG>(buf.size()), &got);
        } while (SUCCEEDED(hr) && got > 0);
        s->Release();
      }
    }
    CoTaskMemFree(st.pwcsName);
    // Only the first failure is kept, and the walk goes on to the remaining siblings.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  en->Release();
  return result;
}

}  // namespace oletest
