#pragma once
// The reference film server (scripts/film-server.py) as a child process on 127.0.0.1, on a free
// port, serving the films of a folder; stopped when the object goes.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

class FilmServer {
public:
    // Extra arguments follow the folder ("--public-host", "--tls-cert" ...).
    explicit FilmServer(const std::string& folder, std::vector<std::string> extra = {})
    {
        // The system's interpreter, which the test dependencies install; another on the path (a
        // version manager's shim) may start slower by half a second or lack what the server needs.
        const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        std::vector<std::string> args = {python, TESSALY_SOURCE_DIR "/scripts/film-server.py",
                                         "--folder", folder, "--host", "127.0.0.1", "--port", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawnp(&pid_, python, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // The first line is "listening on HOST PORT"; it comes once the socket listens.
        std::string line;
        char c;
        while (pid_ > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        size_t space = line.rfind(' ');
        if (line.rfind("listening on ", 0) == 0 && space != std::string::npos)
            port_ = static_cast<uint16_t>(std::atoi(line.c_str() + space + 1));
    }
    ~FilmServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    FilmServer(const FilmServer&) = delete;
    FilmServer& operator=(const FilmServer&) = delete;

    // 0 when the server did not start.
    uint16_t port() const { return port_; }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};
