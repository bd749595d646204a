#pragma once
// The run's own folder: every file a benchmark writes goes into it, and it is removed at the end of
// the run. It also holds the run's settings, data, cache, runtime and temporary folders
// (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR, TMPDIR point into it), so that
// no run reads what an earlier one left and none leaves anything in the system's temporary folder. It lies in
// $TESSALY_BENCH_SCRATCH, else in the user's cache folder ($XDG_CACHE_HOME or ~/.cache).
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench_scratch {

inline std::string& RunFolderPath()
{
    static std::string path;
    return path;
}

inline void RemoveRunFolder()
{
    std::error_code ignored;
    if (!RunFolderPath().empty())
        std::filesystem::remove_all(RunFolderPath(), ignored);
}

// The folder, made at the first call (the program's start, see below).
inline const std::string& RunFolder()
{
    std::string& path = RunFolderPath();
    if (!path.empty())
        return path;
    std::string base;
    if (const char* s = std::getenv("TESSALY_BENCH_SCRATCH"); s && *s == '/')
        base = s;
    else if (const char* c = std::getenv("XDG_CACHE_HOME"); c && *c == '/')
        base = std::string(c) + "/tessaly-bench";
    else if (const char* h = std::getenv("HOME"); h && *h == '/')
        base = std::string(h) + "/.cache/tessaly-bench";
    else
        base = std::filesystem::current_path().string() + "/tessaly-bench";
    std::error_code error;
    std::filesystem::create_directories(base, error);
    std::string tmpl = base + "/run-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror(("no scratch folder in " + base).c_str());
        std::exit(2);
    }
    path = tmpl;
    for (const char* sub : {"config", "data", "cache", "runtime", "tmp"})
        std::filesystem::create_directory(path + "/" + sub, error);
    std::filesystem::permissions(path + "/runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    ::setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (path + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (path + "/cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (path + "/runtime").c_str(), 1);
    // No scanner backends: a run does not depend on the machine's SANE configuration (a bench
    // that wants it passes its own environment).
    std::filesystem::create_directory(path + "/sane", error);
    std::FILE* dll = std::fopen((path + "/sane/dll.conf").c_str(), "w");
    if (dll)
        std::fclose(dll);
    ::setenv("SANE_CONFIG_DIR", (path + "/sane").c_str(), 1);
    ::setenv("TMPDIR", (path + "/tmp").c_str(), 1);
    std::atexit(RemoveRunFolder);
    // An interrupted, aborted or crashed run cleans up too.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGABRT, SIGSEGV, SIGBUS})
        std::signal(sig, [](int s) {
            RemoveRunFolder();
            std::_Exit(128 + s);
        });
    return path;
}

// A path in the run's folder.
inline std::string Path(const std::string& name) { return RunFolder() + "/" + name; }

// A new folder in the run's folder, named name-XXXXXX.
inline std::string MakeFolder(const std::string& name)
{
    std::string tmpl = Path(name + "-XXXXXX");
    if (!mkdtemp(tmpl.data())) {
        std::perror(tmpl.c_str());
        std::exit(2);
    }
    return tmpl;
}

// A new empty file in the run's folder, named stem-XXXXXX.
inline std::string TempFile(const std::string& stem)
{
    std::string tmpl = Path(stem + "-XXXXXX");
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        std::perror(tmpl.c_str());
        std::exit(2);
    }
    ::close(fd);
    return tmpl;
}

// Made before main: the settings and folders are the run's from the start.
inline const bool kRunFolderMade = !RunFolder().empty();

}  // namespace bench_scratch
