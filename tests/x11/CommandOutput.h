#pragma once
// What a shell command writes on its standard output.
#include <array>
#include <cstdio>
#include <string>

inline std::string CommandOutput(const std::string& cmd)
{
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::array<char, 256> buf{};
        while (fgets(buf.data(), int(buf.size()), p))
            out += buf.data();
        pclose(p);
    }
    return out;
}
