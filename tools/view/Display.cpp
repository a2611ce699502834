// A private Xvfb: where a screenshot is taken when the viewer can make no
// headless OpenGL context. Its display number comes back through a pipe
// once it accepts clients, so there is no race with the viewer's start.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "View.h"

namespace {

// Xvfb writes its display number within a second or two; a minute covers a
// machine busy with other work.
const int kXvfbStartMs = 60000;

[[noreturn]] void ExecXvfb(int fd, pid_t parent) {
  // Ends with vantrel-view, however vantrel-view ends.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  const std::string number = std::to_string(fd);
  // Xvfb's own messages are not the user's concern.
  if (!freopen("/dev/null", "w", stderr)) _exit(127);
  // -noreset: an X server resets when its last client leaves, and closes
  // the connections that arrive meanwhile. SDL 1.2 opens the display once
  // to probe it, closes it and opens it again, so without it the viewer
  // fails to start about half the time on a busy machine.
  execlp("Xvfb", "Xvfb", "-displayfd", number.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
         "-noreset", (char*)nullptr);
  _exit(127);
}

std::string ReadDisplayNumber(int fd) {
  std::string number;
  char c;
  pollfd p = {fd, POLLIN, 0};
  while (poll(&p, 1, kXvfbStartMs) > 0 && read(fd, &c, 1) == 1 && c != '\n') number += c;
  return number;
}

}  // namespace

int StartPrivateDisplay(SPrivateDisplay& display, std::string& error) {
  int fds[2];
  if (pipe(fds) != 0) {
    error = std::string("cannot start Xvfb: ") + std::strerror(errno);
    return 0;
  }
  const pid_t parent = getpid();
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ExecXvfb(fds[1], parent);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    error = std::string("cannot start Xvfb: ") + std::strerror(errno);
    return 0;
  }
  display.iPid = pid;
  const std::string number = ReadDisplayNumber(fds[0]);
  close(fds[0]);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    StopPrivateDisplay(display);
    error = "cannot start Xvfb (is the xvfb package installed?)";
    return 0;
  }
  display.sName = ":" + number;
  return 1;
}

void StopPrivateDisplay(SPrivateDisplay& display) {
  if (display.iPid <= 0) return;
  kill(display.iPid, SIGTERM);
  while (waitpid(display.iPid, nullptr, 0) < 0 && errno == EINTR) {
  }
  display.iPid = 0;
  display.sName.clear();
}
