// A private Xvfb: where a screenshot is taken when the viewer can make no
// headless OpenGL context. It admits only clients holding its cookie (an
// authority file in vantrel-view's private folder), writes its messages to
// a log there rather than to the caller's output, runs in a process group
// of its own (a hang-up of the terminal's group does not reset it) and is
// stopped when vantrel-view ends. Its display number comes back through a
// pipe once it accepts clients, so there is no race with the viewer's start.
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Config.h"
#include "PrivateXServer.h"
#include "Process.h"
#include "SmallFiles.h"

namespace {

// The last lines of Xvfb's own log shown when it does not start.
const int kLogLinesShown = 5;
// As much of its end as is read to find them.
const size_t kLogBytesRead = 16 * 1024;

pid_t gXvfb = 0;

void PutField(std::string& out, const std::string& field) {
  out += (char)(field.size() >> 8);
  out += (char)(field.size() & 0xff);
  out += field;
}

// An authority file with one cookie for any display (family "wild"), which
// the server loads with -auth and the client finds through XAUTHORITY.
int WriteAuthority(const std::string& path, std::string& error) {
  unsigned char cookie[16];
  if (getrandom(cookie, sizeof cookie, 0) != (ssize_t)sizeof cookie) {
    error = std::string("cannot make a cookie for Xvfb: ") + std::strerror(errno);
    return 0;
  }
  std::string entry = "\xff\xff";
  PutField(entry, "");
  PutField(entry, "");
  PutField(entry, "MIT-MAGIC-COOKIE-1");
  PutField(entry, std::string((const char*)cookie, sizeof cookie));
  std::string ignored;
  if (!WritePrivateFile(path, entry, 0600, ignored)) {
    error = path + ": cannot write Xvfb's authority file: " + ignored;
    return 0;
  }
  return 1;
}

std::string ReadDisplayNumber(int fd) {
  std::string number;
  char c;
  const time_t end = time(nullptr) + kViewXvfbStartSeconds;
  pollfd p = {fd, POLLIN, 0};
  while (!EndingSignal() && time(nullptr) < end && poll(&p, 1, 200) >= 0) {
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    if (read(fd, &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  return number;
}

// The last few lines of Xvfb's log, each as "Xvfb: ..." on its own line:
// its reason comes last, after whatever it wrote before (its end alone is
// read, however long it grew).
std::string LastLines(const std::string& log) {
  std::string text;
  if (!ReadFileEnd(log, kLogBytesRead, text)) return "";
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::string shown = lines.empty() ? "; it wrote nothing" : "; its last lines:";
  const size_t first = lines.size() > kLogLinesShown ? lines.size() - kLogLinesShown : 0;
  for (size_t i = first; i < lines.size(); ++i) shown += "\nXvfb: " + lines[i];
  return shown;
}

}  // namespace

int StartPrivateXServer(const std::string& folder, SPrivateXServer& display, std::string& error) {
  display.sAuthority = folder + "/xauthority";
  const std::string log = folder + "/xvfb.log";
  if (!WriteAuthority(display.sAuthority, error)) return 0;
  const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  const int nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int fds[2] = {-1, -1};
  if (logFd < 0 || nullFd < 0 || pipe(fds) != 0 || fcntl(fds[0], F_SETFD, FD_CLOEXEC) != 0) {
    error = std::string("cannot start Xvfb: ") + std::strerror(errno);
    if (logFd >= 0) close(logFd);
    if (nullFd >= 0) close(nullFd);
    return 0;
  }
  SChild xvfb;
  xvfb.sProgram = "Xvfb";
  xvfb.bSearchPath = true;
  xvfb.bOwnGroup = true;
  xvfb.iStdout = nullFd;
  xvfb.iStderr = logFd;
  // -noreset: an X server resets when its last client leaves, and closes
  // the connections that arrive meanwhile. SDL 1.2 opens the display once
  // to probe it, closes it and opens it again, so without it the viewer
  // fails to start about half the time on a busy machine.
  xvfb.vArgs = {"-displayfd", std::to_string(fds[1]), "-auth", display.sAuthority};
  xvfb.vArgs.insert(xvfb.vArgs.end(), {"-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
  const pid_t pid = StartChild(xvfb);
  close(fds[1]);
  close(logFd);
  close(nullFd);
  if (pid > 0) gXvfb = pid;
  const std::string number = pid > 0 ? ReadDisplayNumber(fds[0]) : "";
  close(fds[0]);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    StopPrivateXServer();
    // Ended, or silent for kViewXvfbStartSeconds: its own words say why.
    error =
        EndingSignal() ? "Xvfb was stopped as it started" : "cannot start the private Xvfb" + LastLines(log);
    return 0;
  }
  display.sName = ":" + number;
  return 1;
}

void StopPrivateXServer() {
  if (gXvfb <= 0) return;
  StopChild(gXvfb);
  gXvfb = 0;
}
