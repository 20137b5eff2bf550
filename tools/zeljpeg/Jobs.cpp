// Several files at once: each job in a process of its own, so that every file has components of its
// own and a failure or a crash of one leaves the others alone.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include "CommandLine.hpp"

namespace ZeljpegTool {

namespace {

// The CPUs this process may run on (its affinity mask, as taskset and cgroup cpusets set it), not
// every CPU online.
unsigned UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace

int RunJobs(const std::vector<FileArgs>& jobs, unsigned processes, const std::function<int(const FileArgs&)>& run) {
  if (jobs.size() == 1) return run(jobs.front());
  if (processes == 0) processes = UsableCpus();
  std::map<pid_t, const FileArgs*> running;
  bool failed = false;
  auto reap = [&] {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno != EINTR) running.clear();  // no child left to wait for
      return;
    }
    const auto at = running.find(pid);
    if (at == running.end()) return;
    if (WIFSIGNALED(status)) {
      std::fprintf(stderr, "zeljpeg: %s: ended by signal %d\n", at->second->input.c_str(), WTERMSIG(status));
      failed = true;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      failed = true;  // the process has said why
    }
    running.erase(at);
  };
  for (const FileArgs& job : jobs) {
    while (running.size() >= processes) reap();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
      std::fprintf(stderr, "zeljpeg: %s: cannot start a process\n", job.input.c_str());
      failed = true;
      continue;
    }
    if (pid == 0) {
      FileArgs own = job;
      own.quiet = true;  // one bar for many files would only flicker
      const int status = RunReporting([&] { return run(own); }, "", job.input + ": ");
      std::fflush(nullptr);
      ::_exit(status);
    }
    running.emplace(pid, &job);
  }
  while (!running.empty()) reap();
  return failed ? 1 : 0;
}

}  // namespace ZeljpegTool
