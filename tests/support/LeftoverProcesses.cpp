// Every process a test starts is ended by that test. The test process adopts the orphans among its
// descendants (a child subreaper), so that a program started detached stays within its reach; after
// each test (and each test suite) the processes it started and left running are named in a failure
// of that test, then ended, so that no later test meets them and no run waits on them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A process as /proc shows it: its id and start time together name it (ids are reused).
struct Proc {
  pid_t pid = 0;
  pid_t ppid = 0;
  char state = 0;
  unsigned long long start = 0;
};
using ProcKey = std::pair<pid_t, unsigned long long>;

// The whole of a small file of /proc ("" when it cannot be read).
std::string ReadProcFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, std::size_t(n));
  ::close(fd);
  return text;
}

bool ReadStat(pid_t pid, Proc* p) {
  const std::string line = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may hold anything: the fields follow its last ')'.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  std::string state, field;
  if (!(fields >> state >> p->ppid) || state.size() != 1) return false;
  p->pid = pid;
  p->state = state[0];
  // Fields 3 and 4 were read; the start time is field 22.
  for (int n = 5; n < 22; ++n)
    if (!(fields >> field)) return false;
  return static_cast<bool>(fields >> p->start);
}

std::string CommandLine(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text.empty() ? "(no command line)" : text;
}

// The children of a process as the kernel lists them for each of its threads; false when this
// kernel keeps no such lists.
bool ChildrenOf(pid_t pid, std::vector<pid_t>* children) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(task.c_str());
  if (!dir) return false;
  bool listed = false;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string path = task + "/" + e->d_name + "/children";
    if (::access(path.c_str(), R_OK) != 0) continue;
    listed = true;
    std::istringstream ids(ReadProcFile(path));
    for (pid_t child; ids >> child;) children->push_back(child);
  }
  ::closedir(dir);
  return listed;
}

// This process's descendants, children first: through the kernel's lists of children, or where
// it keeps none, from every process's parent.
std::vector<Proc> Descendants() {
  std::vector<Proc> all;
  std::vector<pid_t> self;
  if (ChildrenOf(::getpid(), &self)) {
    std::vector<pid_t> todo = self;
    std::set<pid_t> seen;
    for (std::size_t i = 0; i < todo.size(); ++i) {
      Proc p;
      if (!seen.insert(todo[i]).second || !ReadStat(todo[i], &p)) continue;
      all.push_back(p);
      ChildrenOf(p.pid, &todo);
    }
    return all;
  }
  std::map<pid_t, std::vector<Proc>> byParent;
  if (DIR* dir = ::opendir("/proc")) {
    while (const dirent* e = ::readdir(dir)) {
      char* end = nullptr;
      const long pid = std::strtol(e->d_name, &end, 10);
      Proc p;
      if (pid > 0 && end && *end == '\0' && ReadStat(pid_t(pid), &p)) byParent[p.ppid].push_back(p);
    }
    ::closedir(dir);
  }
  std::vector<pid_t> parents{::getpid()};
  for (std::size_t i = 0; i < parents.size(); ++i)
    for (const Proc& p : byParent[parents[i]]) {
      all.push_back(p);
      parents.push_back(p.pid);
    }
  return all;
}

bool Running(const Proc& p) { return p.state != 'Z' && p.state != 'X'; }

// Collects the exit status of the ended children this process adopted or started.
void ReapEnded() {
  for (const Proc& p : Descendants())
    if (p.ppid == ::getpid() && !Running(p)) ::waitpid(p.pid, nullptr, WNOHANG);
}

// Waits until the process has ended, at most until the deadline: true when it did.
bool AwaitEnd(const Proc& p, std::chrono::steady_clock::time_point deadline) {
  const int fd = int(::syscall(SYS_pidfd_open, p.pid, 0));
  if (fd < 0) return errno == ESRCH;
  bool ended = false;
  for (;;) {
    Proc now;
    if (!ReadStat(p.pid, &now) || now.start != p.start || !Running(now)) {
      ended = true;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{fd, POLLIN, 0};
    ::poll(&pfd, 1, int(left.count()));
  }
  ::close(fd);
  return ended;
}

class LeftoverProcesses : public ::testing::EmptyTestEventListener {
 public:
  void OnTestSuiteStart(const ::testing::TestSuite&) override { suiteBefore_ = Keys(); }
  void OnTestStart(const ::testing::TestInfo&) override { testBefore_ = Keys(); }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    Check(testBefore_, std::string(info.test_suite_name()) + "." + info.name());
  }
  void OnTestSuiteEnd(const ::testing::TestSuite& suite) override {
    Check(suiteBefore_, std::string("test suite ") + suite.name());
  }

 private:
  static std::set<ProcKey> Keys() {
    std::set<ProcKey> keys;
    for (const Proc& p : Descendants())
      if (Running(p)) keys.insert({p.pid, p.start});
    return keys;
  }

  // The processes started since `before` get a while to end on their own (a helper that is
  // writing its last bytes, a starter that waits for its program); those still running after it
  // fail the test by name and are ended.
  static void Check(const std::set<ProcKey>& before, const std::string& who) {
    ReapEnded();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<Proc> left;
    for (const Proc& p : Descendants())
      if (Running(p) && !before.count({p.pid, p.start}) && !AwaitEnd(p, deadline)) left.push_back(p);
    ReapEnded();
    if (left.empty()) return;
    std::ostringstream text;
    text << who << " left " << left.size() << " process" << (left.size() > 1 ? "es" : "") << " running:";
    for (const Proc& p : left) text << "\n  " << p.pid << ": " << CommandLine(p.pid);
    ADD_FAILURE() << text.str();
    // Ended, with whatever they started meanwhile.
    for (int round = 0; round < 50; ++round) {
      std::vector<Proc> running;
      for (const Proc& p : Descendants())
        if (Running(p) && !before.count({p.pid, p.start})) running.push_back(p);
      if (running.empty()) break;
      for (const Proc& p : running) ::kill(p.pid, SIGKILL);
      for (const Proc& p : running) AwaitEnd(p, std::chrono::steady_clock::now() + std::chrono::seconds(5));
      ReapEnded();
    }
  }

  std::set<ProcKey> suiteBefore_, testBefore_;
};

const bool gWatching = [] {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  ::testing::UnitTest::GetInstance()->listeners().Append(new LeftoverProcesses);
  return true;
}();

}  // namespace
