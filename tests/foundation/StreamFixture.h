/*
 * Gives each stream test a new folder under /tmp, which TearDown removes with all its contents.
 * Tests write a file with Put, pass it on through Ref and compare what Bytes reads back with
 * vectors built by B, S and Cat.
 */
#pragma once
// Temporary folder and byte helpers for the stream tests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/FicNom.h"

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
    char tmpl[] = "/tmp/tessaly-streams-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
  }
  std::string Path(const char* name) const { return dir + "/" + name; }
  FicNom Ref(const char* name) const {
    return FicNom(NFSName(Path(name).c_str()), FileTypePtr::ConstructFromCode(TypeCode("TEMP")));
  }
  // A file that cannot be opened reads as an empty vector, just like an empty file.
  std::vector<unsigned char> Bytes(const char* name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }
  void Put(const char* name, const std::vector<unsigned char>& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::string dir;
};

// Takes ints so that values such as 0xFF need no cast; only the low eight bits are kept.
inline std::vector<unsigned char> B(std::initializer_list<int> v) {
  std::vector<unsigned char> out;
  for (int x : v) out.push_back(static_cast<unsigned char>(x));
  return out;
}

inline std::vector<unsigned char> Cat(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The closing zero is not part of the result.
inline std::vector<unsigned char> S(const char* text) {
  std::string s(text);
  return std::vector<unsigned char>(s.begin(), s.end());
}
