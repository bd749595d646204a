/*
 * Makes compound files in a temporary folder, writes and reads their streams through the storage
 * interfaces, and builds the text an outside Python reader is expected to print. A test fills a
 * file with PutStream while keeping StreamLine texts in a map, releases the storage, then compares
 * OleCheck's output with Listing's. Layout and the Get helpers work on raw bytes instead. The
 * sector size comes from a virtual method, so one test body can run on both formats.
 */
#pragma once
// The compound file tests' fixture: files made with either sector size in a temporary folder, their
// streams, and the independent reader's listing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "OleTestUtil.h"
#include "support/BytesRead.h"
#include "support/FileSizeLimit.h"
#include "ole/ole.h"
#include "win/WinMemory.h"

using namespace oletest;

inline const CLSID kRootClass = {0x56616700, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};
inline const CLSID kSubClass = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
inline constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
inline constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Returns the result of the create or, if that succeeded, of the write. The stream is released
// even when the write fails, so the storage can be closed next.
inline HRESULT PutStream(IStorage* stg, const std::string& name, const std::vector<uint8_t>& data) {
  IStream* s = nullptr;
  HRESULT hr = stg->CreateStream(U16(name).c_str(), kCreate, 0, 0, &s);
  if (FAILED(hr)) return hr;
  ULONG n = 0;
  hr = s->Write(data.data(), static_cast<ULONG>(data.size()), &n);
  s->Release();
  return hr;
}

// A missing stream and an empty one both give an empty vector; only the result tells them apart.
inline std::vector<uint8_t> GetStream(IStorage* stg, const std::string& name, HRESULT* result = nullptr) {
  IStream* s = nullptr;
  std::vector<uint8_t> out;
  HRESULT hr = stg->OpenStream(U16(name).c_str(), nullptr, kRead, 0, &s);
  if (SUCCEEDED(hr)) {
    STATSTG st;
    s->Stat(&st, STATFLAG_NONAME);
    out.resize(st.cbSize.QuadPart);
    ULONG got = 0;
    hr = s->Read(out.data(), static_cast<ULONG>(out.size()), &got);
    out.resize(got);
    s->Release();
  }
  if (result) *result = hr;
  return out;
}

inline std::string ClassText(const CLSID& c) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", c.Data1,
                c.Data2, c.Data3, c.Data4[0], c.Data4[1], c.Data4[2], c.Data4[3], c.Data4[4],
                c.Data4[5], c.Data4[6], c.Data4[7]);
  return buf;
}

inline std::string StreamLine(const std::string& path, const std::vector<uint8_t>& d) {
  // The longest text is 1 + 20 + 1 + 8 characters and the terminator, 31 bytes, so it fits.
  char buf[32];
  std::snprintf(buf, sizeof(buf), " %zu %08x", d.size(), Crc32(d.data(), d.size()));
  return "stream " + path + buf;
}

inline std::string OleCheck(const std::string& file) {
  int status = 0;
  std::string out = RunPython("platform_ole/olecheck.py", file, &status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

// Lines in olefile's order (paths sorted as lists of components).
inline std::string Listing(const std::string& rootClass, std::map<std::vector<std::string>, std::string> lines) {
  // Joined paths would sort otherwise: "Sub!" comes before "Sub/x", but {"Sub", "x"} comes before
  // {"Sub!"}.
  std::string out = "root " + rootClass + "\n";
  for (auto& [k, v] : lines) out += v + "\n";
  return out;
}

struct Layout {
  std::vector<uint8_t> bytes;
  size_t Sector() const { return size_t{1} << (bytes[30] | bytes[31] << 8); }
  // Our files keep the directory in sector 1.
  size_t DirOffset() const { return 2 * Sector(); }
  // Looks through one directory sector: 4 entries of 128 bytes at 512, 32 at 4096. Only the low
  // byte of a UTF-16 unit is compared, so names must be ASCII. A result of 0 means not found, as
  // the header lies there.
  size_t EntryOffset(const std::string& name) const {
    for (size_t off = DirOffset(); off < DirOffset() + Sector(); off += 128) {
      std::string n;
      for (size_t i = 0; i < 64 && bytes[off + i]; i += 2) n.push_back(static_cast<char>(bytes[off + i]));
      if (n == name) return off;
    }
    return 0;
  }
  // Where sector s's FAT entry lies (FAT sectors listed in the header).
  size_t FatSlot(uint32_t s) const {
    // With 512-byte sectors a FAT sector has 128 entries, so sector 130 is entry 2 of the second
    // one, whose number is at header offset 80. The + 1 skips the header.
    const size_t epf = Sector() / 4;
    return (size_t(Get32(76 + 4 * (s / epf))) + 1) * Sector() + 4 * (s % epf);
  }
  uint32_t Get32(size_t off) const {
    // The top byte is cast before its shift: 0x80 or more would otherwise reach an int's sign bit.
    return bytes[off] | bytes[off + 1] << 8 | bytes[off + 2] << 16 | static_cast<uint32_t>(bytes[off + 3]) << 24;
  }
  void Put32(size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[off + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

class CompoundFile : public ::testing::Test {
 protected:
  // 0: StgCreateDocfile's files; otherwise the sector size asked of StgCreateStorageEx.
  virtual uint32_t SectorSize() const { return 0; }
  IStorage* Create(const std::string& name) { return CreateWith(name, SectorSize()); }
  // The caller owns the storage and must release it. A failure is only recorded with EXPECT, since
  // ASSERT needs a function returning void, so the caller has to check the pointer.
  IStorage* CreateWith(const std::string& name, uint32_t sectorSize, DWORD mode = kCreate) {
    IStorage* stg = nullptr;
    if (sectorSize == 0) {
      EXPECT_EQ(StgCreateDocfile(dir.WFile(name).c_str(), mode, 0, &stg), S_OK);
    } else {
      STGOPTIONS options{};
      options.usVersion = 1;
      options.ulSectorSize = sectorSize;
      EXPECT_EQ(StgCreateStorageEx(dir.WFile(name).c_str(), mode, STGFMT_DOCFILE, 0, &options, nullptr,
                                   IID_IStorage, reinterpret_cast<void**>(&stg)),
                S_OK);
    }
    return stg;
  }
  IStorage* Open(const std::string& name, DWORD mode = kRW) {
    IStorage* stg = nullptr;
    EXPECT_EQ(StgOpenStorage(dir.WFile(name).c_str(), nullptr, mode, nullptr, 0, &stg), S_OK);
    return stg;
  }
  TempDir dir;
};

// Cases run on files of 512-byte sectors (version 3) and of 4096-byte sectors (version 4).
class CompoundFileOfSectors : public CompoundFile, public ::testing::WithParamInterface<uint32_t> {
 protected:
  uint32_t SectorSize() const override { return GetParam(); }
};

inline uint16_t Get16At(const std::vector<uint8_t>& b, size_t off) { return uint16_t(b[off] | b[off + 1] << 8); }
inline uint32_t Get32At(const std::vector<uint8_t>& b, size_t off) {
  return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}
