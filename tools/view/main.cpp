// vantrel-view: any 3D model in the viewer with one command. It makes a scene
// folder for the model (converted and staged by vantrel-convert, with a
// ground and the model's own colour), runs the viewer there, turns the camera
// to face the model once the window is up, and can save that picture.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "Stage.h"
#include "View.h"

const char* const kViewProgram = "vantrel-view";
const char* const kViewVersion = VANTREL_VERSION;

namespace {

const int kFramesBeforeTurn = 3;     // the window is up and has its input grabbed
const int kTurnPixelsPerFrame = 60;  // the turn is spread over frames
const int kFramesAfterTurn = 4;      // the posed picture has reached the window
const int kFirstFrameSeconds = 600;  // large models load slowly without a GPU
const int kFrameSeconds = 60;
const size_t kLogLines = 30;
// Set to 1, the viewer's standard output is copied to ours as it arrives:
// a caller timing the run from outside (make bench) sees its frame lines.
const char* const kPassOutputVariable = "VANTREL_VIEW_PASS_OUTPUT";

void PrintHelp() {
  std::printf(
      "Usage: %s [options] MODEL\n"
      "       %s [options] FOLDER\n"
      "\n"
      "Shows a 3D model (any format vantrel-convert reads: glTF, OBJ, PLY, STL, FBX,\n"
      "Collada, 3DS and more) in the viewer: standing upright on a tiled ground, in\n"
      "its own flat colour, lit and casting its shadow, with the camera turned to\n"
      "face it. The scene folder is kept in $XDG_CACHE_HOME/vantrel (or\n"
      "~/.cache/vantrel) and reused while the model and the options stay the same.\n"
      "Given a FOLDER holding World.obj, tex2.bmp and the three shader files, it\n"
      "checks them and runs the viewer there.\n"
      "\n"
      "The viewer makes up its own texture coordinates, so the model's texture\n"
      "coordinates are NOT kept: the model shows in one colour, the average of its\n"
      "base-colour texture or its material's colour (light grey without either).\n"
      "\n"
      "Options:\n"
      "  --up AXIS          the model's up axis: x, y, z, -x, -y or -z (default y;\n"
      "                     z for most scans and CAD models)\n"
      "  --front AXIS       the side the model faces (default z, or -y with --up z)\n"
      "  --no-ground        leave the ground out\n"
      "  --texture IMAGE    use IMAGE as tex2.bmp instead of the flat colour\n"
      "  --keep DIR         make the scene folder in DIR (kept for later runs)\n"
      "  --no-turn          leave the camera where the viewer starts it\n"
      "  --screenshot FILE  save the first posed picture as a PNG and quit; without\n"
      "                     a display this runs on a private Xvfb\n"
      "  --help, --version\n"
      "\n"
      "In the viewer: mouse to look, arrows to fly, Q/W, E/D, F/R to move the\n"
      "light, Escape to quit. The exit status is the viewer's (0 after a\n"
      "screenshot), or 1 when the model or folder cannot be used, 2 for a wrong\n"
      "command line.\n",
      kViewProgram, kViewProgram);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kViewProgram, message.c_str());
  return 1;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kViewProgram, message.c_str(), kViewProgram);
  return 2;
}

bool IsAxis(const std::string& a) {
  std::string t = a.size() == 2 && (a[0] == '-' || a[0] == '+') ? a.substr(1) : a;
  return t == "x" || t == "y" || t == "z" || t == "X" || t == "Y" || t == "Z";
}

enum EParse { kParseRun, kParseDone, kParseError };

EParse ParseCommandLine(int argc, char** argv, SViewOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool takesValue =
        arg == "--up" || arg == "--front" || arg == "--texture" || arg == "--keep" || arg == "--screenshot";
    if (takesValue && i + 1 >= argc) {
      error = arg + " needs a value";
      return kParseError;
    }
    if (arg == "--help" || arg == "-h") {
      PrintHelp();
      return kParseDone;
    } else if (arg == "--version") {
      std::printf("%s %s\n", kViewProgram, kViewVersion);
      return kParseDone;
    } else if (arg == "--up" || arg == "--front") {
      (arg == "--up" ? o.sUp : o.sFront) = argv[++i];
      if (!IsAxis(argv[i])) {
        error = arg + ": \"" + argv[i] + "\" is not an axis (x, y, z, -x, -y or -z)";
        return kParseError;
      }
    } else if (arg == "--texture") {
      o.sTexture = argv[++i];
    } else if (arg == "--keep") {
      o.sKeepDir = argv[++i];
    } else if (arg == "--screenshot") {
      o.sScreenshot = argv[++i];
    } else if (arg == "--no-ground") {
      o.bGround = false;
    } else if (arg == "--no-turn") {
      o.bTurn = false;
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return kParseError;
    } else if (o.sInput.empty()) {
      o.sInput = arg;
    } else {
      error = "one model or folder at a time";
      return kParseError;
    }
  }
  if (o.sInput.empty()) {
    error = "no model given";
    return kParseError;
  }
  return kParseRun;
}

// The viewer's standard output, read line by line: frames are counted (one
// line each after the start-up's last line, "evo ...") and the last lines
// kept to show if it fails.
class CViewerRun {
 public:
  CViewerRun() : iPid(-1), iFd(-1), iFrames(0), bStarted(false), iStatus(-1), bPassOutput(PassOutput()) {}

  int Start(const std::string& viewer, const std::string& dir, std::string& error) {
    int fds[2];
    if (pipe(fds) != 0) {
      error = std::string("cannot start the viewer: ") + std::strerror(errno);
      return 0;
    }
    std::fflush(stdout);
    iPid = fork();
    if (iPid == 0) {
      close(fds[0]);
      dup2(fds[1], STDOUT_FILENO);
      close(fds[1]);
      if (chdir(dir.c_str()) != 0) _exit(126);
      execl(viewer.c_str(), viewer.c_str(), (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    iFd = fds[0];
    if (iPid < 0) {
      error = std::string("cannot start the viewer: ") + std::strerror(errno);
      return 0;
    }
    return 1;
  }

  // Waits for `count` frames drawn from now on, after the lines already
  // written (the pipe may hold a backlog): what was sent to the window
  // before this call has reached the picture when it returns 1. Returns 0
  // when the viewer ends first or is silent for longer than `seconds`.
  int WaitNewFrames(int count, int seconds) {
    Drain();
    const int frames = iFrames + count;
    while (iFrames < frames) {
      pollfd p = {iFd, POLLIN, 0};
      const int ready = poll(&p, 1, seconds * 1000);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || !ReadSome()) return 0;
    }
    return 1;
  }

  int Frames() const { return iFrames; }

  // Reads whatever the viewer has written so far, without waiting.
  void Drain() {
    pollfd p = {iFd, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && ReadSome()) {
    }
  }

  // Reads to the end and returns the exit status.
  int Finish() {
    while (ReadSome()) {
    }
    if (iPid > 0) {
      int status = 0;
      while (waitpid(iPid, &status, 0) < 0 && errno == EINTR) {
      }
      iStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      iPid = -1;
    }
    return iStatus;
  }

  void Kill() {
    if (iPid > 0) kill(iPid, SIGKILL);
  }

  void ShowLog() const {
    std::fprintf(stderr, "--- the viewer's last lines:\n");
    for (const std::string& line : vLines) std::fprintf(stderr, "%s\n", line.c_str());
  }

 private:
  int ReadSome() {
    char buffer[4096];
    const ssize_t n = read(iFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return 1;
    if (n <= 0) return 0;
    if (bPassOutput) PassOn(buffer, (size_t)n);
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\n') {
        sPending += buffer[i];
        continue;
      }
      Line(sPending);
      sPending.clear();
    }
    return 1;
  }

  static bool PassOutput() {
    const char* value = std::getenv(kPassOutputVariable);
    return value && std::strcmp(value, "1") == 0;
  }

  static void PassOn(const char* bytes, size_t size) {
    while (size > 0) {
      const ssize_t n = write(STDOUT_FILENO, bytes, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes += n;
      size -= (size_t)n;
    }
  }

  void Line(const std::string& line) {
    if (bStarted && !line.empty() && line.find_first_not_of("0123456789.e+-inf") == std::string::npos)
      ++iFrames;
    if (line.compare(0, 4, "evo ") == 0) bStarted = true;
    vLines.push_back(line);
    if (vLines.size() > kLogLines) vLines.pop_front();
  }

  pid_t iPid;
  int iFd;
  int iFrames;
  bool bStarted;
  int iStatus;
  bool bPassOutput;
  std::string sPending;
  std::deque<std::string> vLines;

 public:
  pid_t Pid() const { return iPid; }
};

int Abandon(CViewerRun& run, const std::string& message) {
  run.Kill();
  run.Finish();
  run.ShowLog();
  return Fail(message);
}

// Turns the camera to face the staged model, a little each frame.
int TurnTowardsStage(CViewerRun& run, CWindowDriver& window) {
  STurn left = StageTurn();
  while (left.iRight || left.iDown) {
    const int dx = std::max(-kTurnPixelsPerFrame, std::min(kTurnPixelsPerFrame, left.iRight));
    const int dy = std::max(-kTurnPixelsPerFrame, std::min(kTurnPixelsPerFrame, left.iDown));
    window.Turn(dx, dy);
    left.iRight -= dx;
    left.iDown -= dy;
    if (!run.WaitNewFrames(1, kFrameSeconds)) return 0;
  }
  return 1;
}

int RunViewer(const SInstall& install, const SViewOptions& o, const std::string& dir, bool staged) {
  CViewerRun run;
  std::string error;
  if (!run.Start(install.sViewer, dir, error)) return Fail(error);
  if (!run.WaitNewFrames(kFramesBeforeTurn, kFirstFrameSeconds)) {
    const int status = run.Finish();
    run.ShowLog();
    return Fail("the viewer ended (status " + std::to_string(status) + ") before it drew a frame");
  }
  const bool turn = o.bTurn && staged;
  CWindowDriver window;
  if ((turn || !o.sScreenshot.empty()) && !window.Open(run.Pid(), error)) return Abandon(run, error);
  if (turn && !TurnTowardsStage(run, window)) return Abandon(run, "the viewer stopped drawing while turning");
  if (o.sScreenshot.empty()) return run.Finish();

  if (!run.WaitNewFrames(kFramesAfterTurn, kFrameSeconds)) return Abandon(run, "the viewer stopped drawing");
  if (!window.Grab(o.sScreenshot, error)) return Abandon(run, error);
  // Escape counts while it is held at the start of a frame.
  window.PressEscape();
  run.WaitNewFrames(2, kFrameSeconds);
  window.ReleaseEscape();
  const int status = run.Finish();
  if (status != 0) {
    run.ShowLog();
    return status;
  }
  std::fprintf(stderr, "%s: saved %s\n", kViewProgram, o.sScreenshot.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SViewOptions o;
  std::string error;
  switch (ParseCommandLine(argc, argv, o, error)) {
    case kParseError: return UsageError(error);
    case kParseDone: return 0;
    case kParseRun: break;
  }
  SInstall install;
  if (!LocateInstall(install, error)) return Fail(error);

  struct stat st;
  const bool isFolder = stat(o.sInput.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  std::string dir = o.sInput;
  if (isFolder ? !CheckSceneFolder(dir, error) : !PrepareScene(install, o, dir, error)) return Fail(error);

  SPrivateDisplay privateDisplay;
  const char* display = std::getenv("DISPLAY");
  if (!display || !display[0]) {
    if (o.sScreenshot.empty())
      return Fail("no display (DISPLAY is not set); --screenshot FILE.png works without one");
    if (!StartPrivateDisplay(privateDisplay, error)) return Fail(error);
  }
  // A folder the user made is shown as it is: only staged scenes get the turn.
  const int status = RunViewer(install, o, dir, !isFolder);
  StopPrivateDisplay(privateDisplay);
  return status;
}
