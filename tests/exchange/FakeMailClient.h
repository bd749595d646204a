#pragma once
// Stand-ins for xdg-email and the photo-sharing client: a script that writes its arguments, one a line, to a file (whole or not
// at all), and the means to read that file once the detached client has run.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "exchange/services/PictraShare.h"
#include "support/Await.h"

namespace mailtest {

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// bin/xdg-email in folder, recording into record.
inline void InstallFakeMailClient(const std::string& bin, const std::string& record)
{
    ::mkdir(bin.c_str(), 0700);
    const std::string script = bin + "/xdg-email";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record
                          << ".tmp'\nmv '" << record << ".tmp' '" << record << "'\n";
    ::chmod(script.c_str(), 0755);
}

// A stand-in for the photo-sharing client at program: records its arguments in record, and
// beside it record.ini (a copy of the file after "-ini") and record.ls (the image folder's names).
inline void InstallFakeSharingClient(const std::string& program, const std::string& record)
{
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record
                           << ".tmp'\ncp \"$2\" '" << record << ".ini'\nls \"$(dirname \"$2\")/TessalyImages\" > '"
                           << record << ".ls'\nmv '" << record << ".tmp' '" << record << "'\n";
    ::chmod(program.c_str(), 0755);
}

// The arguments the client was started with, once it has run (it runs detached).
inline std::string RecordedArguments(const std::string& record)
{
    AwaitOutside([&] { return ::access(record.c_str(), F_OK) == 0; });
    // A sharing client that has recorded ends at once: the next hand-off finds it gone.
    AwaitOutside([] { return !TPictraShare::FindRunningClient(); });
    return ReadAll(record);
}

}  // namespace mailtest
