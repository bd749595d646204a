#pragma once
// A private folder under the system's temporary folder for a fuzz target's files, removed with
// everything in it when the process ends.
#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

inline std::string MadeTempFolder(const char* prefix) {
  static std::mutex lock;
  static std::vector<std::string>* made = new std::vector<std::string>;
  std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
  if (!mkdtemp(tmpl.data())) return "/tmp";
  std::lock_guard<std::mutex> hold(lock);
  if (made->empty())
    std::atexit([] {
      for (const std::string& folder : *made) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
      }
    });
  made->push_back(tmpl);
  return tmpl;
}
