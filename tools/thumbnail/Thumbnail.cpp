// The thumbnail: the model converted by vantrel-convert into a private
// temporary scene folder, drawn there by `vantrel --model DIR --screenshot`
// on SDL's offscreen driver (EGL, no display; a private Xvfb only when the
// viewer finds no headless OpenGL), then copied whole to the output. No
// cache: a file manager asks for a file's thumbnail once and keeps it.
//
// One clock for the whole run: when kThumbnailSeconds have passed, or a
// signal asks the thumbnailer to stop, the program running is killed with
// everything it started (each runs in a process group of its own), the
// temporary folder is removed and no output is written.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Config.h"
#include "InputsKept.h"
#include "OutputFile.h"
#include "RunFolders.h"
#include "Thumbnail.h"
#include "Locate.h"
#include "PrivateXServer.h"
#include "Process.h"
#include "ScreenshotTarget.h"
#include "WholeFile.h"

namespace {

// A sanitizer build's programs reserve terabytes of address space for their
// shadow memory as they start: under the memory limit the converter and the
// viewer it runs could not start at all, so that build (which tests the
// code, not the limit) runs without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif
#else
constexpr bool kSanitizerBuild = false;
#endif

// The viewer's exit status when it can make no headless OpenGL context.
const int kNoHeadlessStatus = 3;
const int kStopSignals[] = {SIGALRM, SIGINT, SIGTERM, SIGHUP};
const char* const kMallocArenas = "2";

volatile sig_atomic_t gRunning = 0;  // the process group of the program running
volatile sig_atomic_t gStopped = 0;  // the signal that stopped the run

void Stop(int signal) {
  gStopped = signal;
  if (gRunning > 0) kill(-(pid_t)gRunning, SIGKILL);
}

void CatchStopSignals() {
  struct sigaction stop = {};
  stop.sa_handler = Stop;
  sigemptyset(&stop.sa_mask);
  for (int signal : kStopSignals) sigaction(signal, &stop, nullptr);
}

// Runs `program` in a process group of its own and waits; its exit status,
// 128 plus the signal that ended it, or -1 when it could not be started or
// the run was stopped (then it and all it started are killed).
int RunLimited(const std::string& program, const std::vector<std::string>& args,
               const SPrivateXServer* display = nullptr) {
  if (gStopped) return -1;
  SChild child;
  child.sProgram = program;
  child.vArgs = args;
  child.bOwnGroup = true;
  child.iParentDeathSignal = SIGKILL;
  // What the programs report on their standard output (the converter's
  // counts) is not the file manager's concern; their errors are kept.
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  child.iStdout = null;
  // glibc reserves 64 MiB of address space for each thread's malloc arena;
  // on a machine of many cores llvmpipe's threads would spend the memory
  // limit on reservations alone.
  if (!std::getenv("MALLOC_ARENA_MAX")) child.vEnvironment.push_back({"MALLOC_ARENA_MAX", kMallocArenas});
  if (!display) {
    child.vEnvironment.push_back({"SDL_VIDEODRIVER", "offscreen"});
  } else {
    child.vEnvironment.insert(
        child.vEnvironment.end(),
        {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display->sName}, {"XAUTHORITY", display->sAuthority}});
  }
  const pid_t pid = StartChild(child);
  if (null >= 0) close(null);
  if (pid < 0) return -1;
  setpgid(pid, pid);  // as the child does: no race over which comes first
  gRunning = pid;
  if (gStopped) kill(-pid, SIGKILL);  // stopped before the group was known
  const int status = WaitChild(pid);
  // What the program started and left behind goes with it.
  kill(-pid, SIGKILL);
  gRunning = 0;
  return gStopped ? -1 : status;
}

// The temporary scene folder, removed with whatever the programs left in it
// when it goes out of scope. A run killed outright leaves it behind: the
// next run removes it (MakeRunFolder).
class CScratchFolder {
 public:
  int Make(std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    return MakeRunFolder(tmp && tmp[0] == '/' ? tmp : "/tmp", "vantrel-thumbnail.", sPath, error);
  }
  const std::string& Path() const { return sPath; }
  ~CScratchFolder() {
    if (!sPath.empty()) RemoveFolder(sPath);
  }

 private:
  std::string sPath;
};

std::string Why(int status) {
  if (status == 128 + SIGKILL || status == 128 + SIGSEGV || status == 128 + SIGABRT)
    return "it ended on signal " + std::to_string(status - 128);
  return "exit status " + std::to_string(status);
}

// Why the run stopped, once it has.
std::string StopReason() {
  if (gStopped == SIGALRM) return "not done within " + std::to_string(kThumbnailSeconds) + " s: stopped";
  return std::string("stopped by ") + strsignal(gStopped);
}

int Convert(const SInstall& p, const SThumbnailOptions& o, const std::string& dir, std::string& error) {
  // A name that starts with '-' is read as a file, not taken for an option.
  const std::string input = o.sInput[0] == '-' ? "./" + o.sInput : o.sInput;
  // Its looks (materials, textures, vertex colours) as vantrel-view keeps them.
  // The thumbnail is written after: a model that uses that file is refused.
  const int status = RunLimited(p.sConverter, {"--materials", dir + "/tex2.bmp", "--also-writes", o.sOutput,
                                               input, dir + "/World.obj"});
  if (status == 0) {
    if (SimplifyForThumbnail(dir, ThumbnailTriangleBudget(o.iSize), gStopped, error)) return 1;
    if (gStopped) error = o.sInput + ": " + StopReason();
    return 0;
  }
  error = o.sInput + ": " + (gStopped ? StopReason() : "cannot be converted (" + Why(status) + ")");
  return 0;
}

int Draw(const SInstall& p, const SThumbnailOptions& o, const std::string& dir, const std::string& png,
         std::string& error) {
  const std::string side = std::to_string(o.iSize);
  const std::vector<std::string> args = {"--model", dir, "--size", side + "x" + side, "--screenshot", png};
  int status = RunLimited(p.sViewer, args);
  if (status == kNoHeadlessStatus) {
    // The display's cookie and log go in a folder of their own in the
    // private scene folder.
    const std::string folder = dir + "/display";
    SPrivateXServer display;
    if (mkdir(folder.c_str(), 0700) != 0) {
      error = o.sInput + ": no headless OpenGL, and " + folder +
              ": cannot make the folder: " + std::strerror(errno);
      return 0;
    }
    if (!StartPrivateXServer(folder, display, error)) {
      error = o.sInput + ": no headless OpenGL, and " + (gStopped ? StopReason() : error);
      return 0;
    }
    status = RunLimited(p.sViewer, args, &display);
    StopPrivateXServer();
  }
  if (status == 0) return 1;
  error = o.sInput + ": " + (gStopped ? StopReason() : "the viewer could not draw it (" + Why(status) + ")");
  return 0;
}

// The picture to the output, whole or not at all.
int Deliver(const std::string& png, const SThumbnailOptions& o, const std::string& target,
            std::string& error) {
  SWholeFile file;
  if (!ReadWholeFile(png, file, error)) {
    error = png + ": the viewer ended without writing it";
    return 0;
  }
  if (gStopped) {
    error = o.sInput + ": " + StopReason();
    return 0;
  }
  const unsigned char* bytes = file.pBytes.get();
  return WriteFileAtomically(target, std::vector<unsigned char>(bytes, bytes + file.qwSize), error);
}

}  // namespace

void LimitRun() {
  if (!kSanitizerBuild) {
    const struct rlimit memory = {kThumbnailMemoryBytes, kThumbnailMemoryBytes};
    setrlimit(RLIMIT_AS, &memory);
  }
  // A program that crashes on a hostile file leaves no core file behind.
  const struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  CatchStopSignals();
  struct itimerval clock = {};
  clock.it_value.tv_sec = kThumbnailSeconds;
  setitimer(ITIMER_REAL, &clock, nullptr);
}

int MakeThumbnail(const SInstall& programs, const SThumbnailOptions& o, std::string& error) {
  std::string target;  // the file a link names, or the output itself
  if (!CheckOutputIsNoInput(o.sOutput, {{o.sInput, "the model"}}, error)) {
    error += "; name another output file";
    return 0;
  }
  if (!CheckScreenshotTarget(o.sOutput, target, error)) return 0;
  CScratchFolder scratch;
  if (!scratch.Make(error)) return 0;
  const std::string& dir = scratch.Path();
  const std::string png = dir + "/thumbnail.png";
  return Convert(programs, o, dir, error) && Draw(programs, o, dir, png, error) &&
         Deliver(png, o, target, error);
}
