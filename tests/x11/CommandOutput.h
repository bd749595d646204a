#pragma once
// What a shell command writes on its standard output; xdotool runs.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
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

// Runs xdotool with these arguments; a failed run fails the test.
inline void Xdotool(const std::string& args)
{
    const std::string cmd = "xdotool " + args;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}
