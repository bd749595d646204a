// Start-up time. StartToLoop: from spawning the program (offscreen) until its main loop answers
// on the single-instance socket, that is with the task window shown and start-up done; the
// program is then ended. InProcess: one start-up and quit of the application object in a process
// whose toolkit already runs, which leaves out process creation and the toolkit's own start.
// Run the release build: build/release/bench/bench_app_startup.
// links: app
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/InstanceChannel.h"
#include "app/TVarnekApp.h"
#include "framework/views/TCommand.h"
#include "xvt/xvt_test.h"
#include "BenchScratch.h"

// Times application start-up from outside and from inside. StartToLoop spawns the program with a
// private environment, polls its socket until a hand-over succeeds, records the elapsed time
// itself, and then ends and reaps the child. InProcess runs QuickApp instead, whose start-up
// queues a command that in turn queues the quit, so Go returns by itself. Both keep their socket
// in a scratch folder that is removed after the last iteration.
extern char** environ;

namespace {

std::filesystem::path ProgramPath()
{
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    // Two levels up from the executable: build/release/bench/bench_app_startup gives
    // build/release/tessaly.
    return self.parent_path().parent_path() / "tessaly";
}

void StartToLoop(benchmark::State& state)
{
    const std::filesystem::path program = ProgramPath();
    if (!std::filesystem::exists(program)) {
        state.SkipWithError("the tessaly program is not built beside the benchmarks");
        return;
    }
    const std::string runtime = bench_scratch::MakeFolder("startup");
    const std::string socket = runtime + "/Tessaly.sock";
    // The child gets these five variables and nothing inherited. XDG_RUNTIME_DIR must be the
    // folder of the socket polled below.
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=offscreen",
                                    "HOME=" + runtime, "XDG_CONFIG_HOME=" + runtime, "XDG_DATA_HOME=" + runtime};
    std::vector<char*> envp;
    // envp points into the strings of env, so env must stay unchanged and alive while the loop
    // spawns.
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string a0 = program.string(), a1 = "-N";
    char* argv[] = {a0.data(), a1.data(), nullptr};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        pid_t pid = -1;
        if (posix_spawn(&pid, a0.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
            state.SkipWithError("spawn failed");
            break;
        }
        bool up = false;
        while (!up) {
            up = HandToRunningInstance(socket, {});
            if (!up) {
                int status = 0;
                // Without this check a child that died before answering would be polled forever.
                // WNOHANG returns 0 while it still runs.
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    state.SkipWithError("the program ended early");
                    // The child is already reaped, so its pid must not reach the kill below.
                    pid = -1;
                    break;
                }
                // The pause limits the polling load, at the price of up to about 200 microseconds
                // or slightly more added to the measured time.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        const auto t1 = std::chrono::steady_clock::now();
        // Taken before the child is ended, so shutdown is not counted.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Waits for the exit, so that the next iteration cannot reach the old instance.
            waitpid(pid, nullptr, 0);
        }
        if (!up)
            break;
    }
    std::filesystem::remove_all(runtime);
}
BENCHMARK(StartToLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

struct Quit : TCommand {
    explicit Quit(XApplication* app) : TCommand(app, 0, 1) {}
    short Do() override
    {
        new TQuitCommand(XApplication::Get(), 0);
        return 1;
    }
};

struct QuickApp : TVarnekApp {
    void StartUp() override
    {
        TVarnekApp::StartUp();
        // Queued after the normal start-up, so it runs from the command queue.
        new Quit(this);
    }
};

void InProcess(benchmark::State& state)
{
    const std::string runtime = bench_scratch::MakeFolder("startup");
    xvt_test::EnsureApp();
    std::string a0 = "tessaly", a1 = "-N";
    char* argv[] = {a0.data(), a1.data(), nullptr};
    for (auto _ : state) {
        QuickApp app;
        app.SetRequestSocketPath(runtime + "/Tessaly.sock");
        app.Go(2, argv, 7502, 0, ProductName(), ProductName(), ProductName());
        // Both resets run inside the timed loop while app still exists, so their cost counts.
        xvt_test::Reset();
        ResetShellState();
    }
    std::filesystem::remove_all(runtime);
}
BENCHMARK(InProcess)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
