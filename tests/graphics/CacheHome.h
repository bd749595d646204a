#pragma once
// A fresh folder standing in for $XDG_CACHE_HOME while a test runs; the old value comes back after.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

class ScopedCacheHome {
public:
    ScopedCacheHome()
    {
        char tmpl[] = "/tmp/cachehomeXXXXXX";
        if (mkdtemp(tmpl))
            dir = tmpl;
        const char* old = std::getenv("XDG_CACHE_HOME");
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
        std::system(("mkdir -p '" + dir + "/cache'").c_str());
    }
    ~ScopedCacheHome()
    {
        if (hadOld_)
            setenv("XDG_CACHE_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
    ScopedCacheHome(const ScopedCacheHome&) = delete;
    ScopedCacheHome& operator=(const ScopedCacheHome&) = delete;

    std::string dir;  // the cache home is dir + "/cache"

private:
    std::string old_;
    bool hadOld_ = false;
};
