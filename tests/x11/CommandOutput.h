#pragma once
// What a shell command writes on its standard output; xdotool runs.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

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

// The words of a command line as the shell splits them (quotes and backslashes); false when it
// holds anything else the shell would read (variables, redirections, lists, patterns).
inline bool ShellWords(const std::string& line, std::vector<std::string>* words)
{
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words->push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '\'') {
            const std::size_t end = line.find('\'', i + 1);
            if (end == std::string::npos)
                return false;
            word += line.substr(i + 1, end - i - 1);
            inWord = true;
            i = end;
        } else if (c == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '$' || line[i] == '`')
                    return false;
                if (line[i] == '\\' && i + 1 < line.size() && std::strchr("\"\\$`", line[i + 1]))
                    ++i;
                word += line[i];
            }
            if (i >= line.size())
                return false;
            inWord = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            inWord = true;
        } else if (std::strchr(";&|<>$`(){}*?[]~#!=", c)) {
            return false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words->push_back(word);
    return true;
}

// Runs xdotool with these arguments and returns once the program given the input has handled it
// (at most kPatienceSeconds): the program the test drives from outside (ProgramCaughtUp), else this process
// (XdotoolTaken). A failed run, or input not handled, fails the test.
void Xdotool(const std::string& args);

// Runs xdotool with these arguments; a failed run fails the test. Started directly, without a
// shell in between, when the arguments need none. Returns once xdotool has ended, which may be
// before the program given the input has handled it: for input that program cannot handle before
// the test does more (a step of a modal loop that the input may start, a program the test holds).
inline void XdotoolNoWait(const std::string& args)
{
    const std::string cmd = "xdotool " + args;
    std::vector<std::string> words;
    if (!ShellWords(cmd, &words)) {
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return;
    }
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0) << cmd;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
}
