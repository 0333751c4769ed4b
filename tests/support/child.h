// Runs a check in a forked child that is stopped after a time limit, so code that
// blocks (a pipe opened for reading, say) fails its test instead of hanging the run.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace uc::test {

enum class ChildEnd { Passed, Failed, Blocked };

inline ChildEnd inChild(unsigned seconds, const std::function<bool()>& check) {
  const pid_t child = fork();
  if (child == -1) return ChildEnd::Failed;
  if (child == 0) {
    alarm(seconds);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return ChildEnd::Blocked;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::Passed : ChildEnd::Failed;
}

}  // namespace uc::test
