// The viewer's run: `vantrel --model DIR` with the user's options, in the
// user's working folder (its screenshot key saves there). A screenshot is
// drawn headless, on SDL's offscreen video driver; when the viewer says it
// can make no headless OpenGL context (exit status 3), it is drawn again on
// a private Xvfb. A signal that would end vantrel-view is passed to the
// viewer first, so that neither it nor the private Xvfb is left behind.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "View.h"

namespace {

// The viewer's exit status when it can make no headless OpenGL context.
const int kNoHeadlessStatus = 3;
const int kForwardedSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t gViewerPid = 0;
volatile sig_atomic_t gSignal = 0;

void ForwardSignal(int signal) {
  gSignal = signal;
  if (gViewerPid > 0) kill((pid_t)gViewerPid, signal);
}

// While the viewer runs, vantrel-view outlives a signal to end it: the
// viewer gets the signal too, and vantrel-view cleans up after it.
class CForwardSignals {
 public:
  CForwardSignals() {
    struct sigaction forward = {};
    forward.sa_handler = ForwardSignal;
    sigemptyset(&forward.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kForwardedSignals[i], &forward, &sOld[i]);
  }
  ~CForwardSignals() {
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kForwardedSignals[i], &sOld[i], nullptr);
  }

 private:
  static const size_t kSignalCount = sizeof kForwardedSignals / sizeof kForwardedSignals[0];
  struct sigaction sOld[kSignalCount];
};

struct SEnvironment {
  std::string sDisplay;      // empty: DISPLAY as it is
  std::string sVideoDriver;  // empty: SDL_VIDEODRIVER as it is
};

std::vector<std::string> ViewerArguments(const SViewOptions& o, const std::string& dir) {
  std::vector<std::string> args = {"--model", dir};
  if (!o.sSize.empty()) args.insert(args.end(), {"--size", o.sSize});
  if (!o.sScreenshot.empty()) args.insert(args.end(), {"--screenshot", o.sScreenshot});
  if (!o.bGround) args.push_back("--no-ground");
  return args;
}

[[noreturn]] void ExecViewer(const std::string& viewer, const std::vector<std::string>& args,
                             const SEnvironment& env) {
  if (!env.sDisplay.empty()) setenv("DISPLAY", env.sDisplay.c_str(), 1);
  if (!env.sVideoDriver.empty()) setenv("SDL_VIDEODRIVER", env.sVideoDriver.c_str(), 1);
  std::vector<char*> argv = {(char*)viewer.c_str()};
  for (const std::string& a : args) argv.push_back((char*)a.c_str());
  argv.push_back(nullptr);
  execv(viewer.c_str(), argv.data());
  std::fprintf(stderr, "%s: %s: cannot run: %s\n", kViewProgram, viewer.c_str(), std::strerror(errno));
  _exit(127);
}

// Runs the viewer and waits for it; returns its exit status, 128 plus the
// signal that ended it, or -1 when it could not be started.
int RunViewer(const std::string& viewer, const std::vector<std::string>& args, const SEnvironment& env) {
  std::fflush(stdout);
  std::fflush(stderr);
  CForwardSignals forward;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) ExecViewer(viewer, args, env);
  gViewerPid = pid;
  // A signal that came before the viewer's pid was known reaches it now.
  if (gSignal) kill(pid, gSignal);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  gViewerPid = 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kViewProgram, message.c_str());
  return 1;
}

// The screenshot again, on a private Xvfb that is stopped however the run ends.
int ScreenshotOnPrivateDisplay(const SInstall& install, const std::vector<std::string>& args) {
  std::fprintf(stderr, "%s: no headless OpenGL here; taking the screenshot on a private Xvfb instead\n",
               kViewProgram);
  SPrivateDisplay display;
  std::string error;
  if (!StartPrivateDisplay(display, error)) return Fail(error);
  const int status = RunViewer(install.sViewer, args, {display.sName, "x11"});
  StopPrivateDisplay(display);
  return status;
}

bool IsWrittenFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value && value[0];
}

// A video driver the user chose is kept: they know their machine.
std::string VideoDriver(const char* wanted) { return IsSet("SDL_VIDEODRIVER") ? "" : wanted; }

int TakeScreenshot(const SInstall& install, const SViewOptions& o, const std::string& dir) {
  const std::vector<std::string> args = ViewerArguments(o, dir);
  int status = RunViewer(install.sViewer, args, {"", VideoDriver("offscreen")});
  if (status == kNoHeadlessStatus && !gSignal) status = ScreenshotOnPrivateDisplay(install, args);
  if (status != 0) return status;
  if (!IsWrittenFile(o.sScreenshot)) return Fail(o.sScreenshot + ": the viewer ended without writing it");
  std::fprintf(stderr, "%s: saved %s\n", kViewProgram, o.sScreenshot.c_str());
  return 0;
}

// The window goes on the desktop named: SDL would otherwise fall back to its
// offscreen driver when the display does not answer, and the viewer would
// run with a window nobody can see.
int ShowWindow(const SInstall& install, const SViewOptions& o, const std::string& dir) {
  return RunViewer(install.sViewer, ViewerArguments(o, dir),
                   {"", VideoDriver(IsSet("DISPLAY") ? "x11" : "wayland")});
}

}  // namespace

int ShowScene(const SInstall& install, const SViewOptions& o, const std::string& dir) {
  const int status = o.sScreenshot.empty() ? ShowWindow(install, o, dir) : TakeScreenshot(install, o, dir);
  if (status < 0) return Fail(install.sViewer + ": cannot start the viewer: " + std::strerror(errno));
  // Ended by a signal as the viewer was: the caller sees how it ended.
  if (gSignal) {
    signal(gSignal, SIG_DFL);
    raise(gSignal);
  }
  return status;
}
