#pragma once
// What the scanning tests share: a private SANE configuration folder for the process and a report
// sink that keeps the codes it is given.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/images/ReportSink.h"

namespace sanetest {

// SANE reads its configuration folder's name once a process, so every test writes into the same
// one (made on first use, removed at exit).
inline std::string ConfigDir()
{
    static const std::string conf = [] {
        char tmpl[] = "/tmp/scanning_sane_XXXXXX";
        const std::string made = mkdtemp(tmpl) ? tmpl : "/tmp";
        setenv("SANE_CONFIG_DIR", made.c_str(), 1);
        // The test device stays loaded to the end, so that what it keeps is told by name.
        for (const char* at : {"/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1", "/usr/lib/sane/libsane-test.so.1"})
            if (dlopen(at, RTLD_NOW | RTLD_NODELETE))
                break;
        static char kept[64];
        std::snprintf(kept, sizeof kept, "%s", made.c_str());
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(kept, ec);
        });
        return made;
    }();
    return conf;
}

class Reports : public ReportSink {
public:
    int32_t Report(int32_t code, int32_t) override
    {
        codes.push_back(code);
        return 0;
    }
    int32_t ReportFile(const NFSName&, const FileTypePtr&, int32_t code, int32_t) override
    {
        codes.push_back(code);
        return 0;
    }
    std::vector<int32_t> codes;
};

}  // namespace sanetest
