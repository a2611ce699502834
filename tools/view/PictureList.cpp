// Several models' pictures drawn by one viewer: `vantrel --screenshot-list
// FD`, started before the first model converts, takes each scene folder and
// its PNG on the socket FD and answers each with one line, "saved" or the
// reason (src/ModelMode/PictureRequests.h), so that the window, the OpenGL
// context and the driver's start are paid once rather than per model. Each
// model is still converted through the cache, its output checked and its
// cache entry held while it is drawn, as a lone screenshot's.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "CommandLine.h"
#include "View.h"

namespace {

// What became of a model's picture.
enum EDrawn { kDrawn, kNotDrawn, kNoHeadless };

class CPictureViewer {
 public:
  CPictureViewer(const SInstall& install, const SViewOptions& o) : sInstall(install), sOptions(o) {}

  // Started when none runs; its window opens while a model converts.
  void Start() {
    if (iPid > 0) return;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    SChild viewer;
    viewer.sProgram = sInstall.sViewer;
    viewer.vArgs = {"--screenshot-list", std::to_string(ends[1])};
    if (!sOptions.sSize.empty()) viewer.vArgs.insert(viewer.vArgs.end(), {"--size", sOptions.sSize});
    if (!sOptions.bGround) viewer.vArgs.push_back("--no-ground");
    viewer.iInheritFd = ends[1];
    iPid = StartChild(viewer);
    close(ends[1]);
    iDrawn = 0;
    if (iPid > 0) {
      iFd = ends[0];
      return;
    }
    close(ends[0]);
  }

  // Asks for the model's scene `dir` drawn into `screenshot`: kDrawn when
  // asked (Answer tells). A viewer found ended (between two models) is
  // replaced once; kNotDrawn is said in one line.
  EDrawn Ask(const SViewOptions& one, const std::string& dir, const std::string& screenshot) {
    // The folder a user gave is only read; in the cache the arrays are kept.
    const bool keep = one.sKeepDir.empty() && !one.bFolderGiven;
    const std::string request = dir + '\0' + screenshot + '\0' + (keep ? "keep" : "read") + '\0';
    for (int tries = 0; tries < 2; ++tries) {
      Start();
      if (iPid <= 0) {
        if (EndingSignal()) return kNotDrawn;
        Fail(kProgramName, sInstall.sViewer + ": cannot start the viewer: " + std::strerror(errno));
        return kNotDrawn;
      }
      if (Send(request)) return kDrawn;
      if (EndingSignal()) {
        Stop();
        return kNotDrawn;
      }
      if (Reap() == kViewerNoHeadlessStatus && iDrawn == 0) return kNoHeadless;
    }
    Fail(kProgramName, one.sInput + ": the viewer ended before its picture was asked for");
    return kNotDrawn;
  }

  // The answer to Ask, said in one line as a lone screenshot's outcome is.
  // After Ctrl-C or TERM the viewer is passed the signal: it writes nothing
  // more, but a picture it had written is said to be saved.
  EDrawn Answer(const SViewOptions& one, const std::string& screenshot) {
    std::string answer;
    const bool answered = ReadAnswer(answer);
    if (EndingSignal() && answer != "saved") {
      Stop();
      return kNotDrawn;
    }
    if (!answered) return Ended(one);
    if (answer != "saved") {
      Fail(kProgramName, one.sInput + ": " + answer);
      return kNotDrawn;
    }
    ++iDrawn;
    if (!IsWholePng(screenshot)) {
      Fail(kProgramName, one.sScreenshot + ": the viewer ended without writing a whole PNG");
      return kNotDrawn;
    }
    std::fprintf(stderr, "%s: saved %s\n", kProgramName, one.sScreenshot.c_str());
    return kDrawn;
  }

  // The list is done (the viewer ends once its socket does), or an ending
  // signal came (passed on to it, which then writes nothing more).
  void Stop() {
    if (iPid <= 0) return;
    if (EndingSignal()) kill(iPid, EndingSignal());
    close(iFd);
    WaitChild(iPid);
    iPid = -1;
    iFd = -1;
  }

 private:
  // A closed socket is an answer (the viewer ended), not a SIGPIPE.
  bool Send(const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = send(iFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR && !EndingSignal()) continue;
      if (n <= 0) return false;
      sent += (size_t)n;
    }
    return true;
  }

  // The answer's line; false when the viewer ended first. Once an ending
  // signal came, the viewer has kViewChildStopSeconds to answer.
  bool ReadAnswer(std::string& line) {
    bool signalled = false;
    for (;;) {
      if (EndingSignal() && !signalled) {
        if (iPid > 0) kill(iPid, EndingSignal());
        signalled = true;
      }
      pollfd answer = {iFd, POLLIN, 0};
      const int ready = poll(&answer, 1, signalled ? kViewChildStopSeconds * 1000 : -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char c = 0;
      const ssize_t got = read(iFd, &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got != 1) return false;
      if (c == '\n') return true;
      line += c;
    }
  }

  // The viewer ended without an answer: with no headless OpenGL before any
  // picture, the models are left to the caller; else this model is named
  // and the next one gets a new viewer.
  EDrawn Ended(const SViewOptions& one) {
    const int status = Reap();
    if (status == kViewerNoHeadlessStatus && iDrawn == 0) return kNoHeadless;
    const std::string how =
        status > 128 ? "by signal " + std::to_string(status - 128) : "with status " + std::to_string(status);
    Fail(kProgramName, one.sInput + ": the viewer ended " + how + " before its picture was made");
    return kNotDrawn;
  }

  // The ended viewer's status, waited for.
  int Reap() {
    close(iFd);
    const int status = WaitChild(iPid);
    iPid = -1;
    iFd = -1;
    return status;
  }

  const SInstall& sInstall;
  const SViewOptions& sOptions;
  pid_t iPid = -1;
  int iFd = -1;    // the socket: requests out, answers in
  int iDrawn = 0;  // pictures this viewer has made
};

// A model whose picture is asked for, its cache entry held until drawn.
struct SAsked {
  SViewOptions sOne;
  std::string sScreenshot;
  SSceneUse sUse;
  bool bAsked = false;
};

// Several pictures in turn: each model's output checked and its scene
// made while the viewer draws the model before it.
class CPictureList {
 public:
  CPictureList(const SInstall& install, const SViewOptions& o, int (*run)(const SViewOptions&))
      : sInstall(install), sViewer(install, o), fRun(run) {}

  void Make(const SViewOptions& one) {
    if (!bHeadless) return RunAlone(one);
    std::string dir;
    SAsked next;
    next.sOne = one;
    const bool ready = Prepare(next, dir);
    TakeAnswer();
    if (!ready) return Failed();
    if (!bHeadless) {
      FinishScene(next.sUse);
      return RunAlone(one);
    }
    const EDrawn asked = sViewer.Ask(one, dir, next.sScreenshot);
    if (asked == kDrawn) {
      next.bAsked = true;
      sAsked = next;
      return;
    }
    FinishScene(next.sUse);
    if (asked == kNoHeadless) return NoHeadless(one);
    Failed();
  }

  // 1 when any failed.
  int Finish() {
    TakeAnswer();
    sViewer.Stop();
    return iFailed;
  }

 private:
  // Its output checked and its scene made (or the folder given checked);
  // the viewer started first, so that its window opens meanwhile.
  bool Prepare(SAsked& next, std::string& dir) {
    const SViewOptions& one = next.sOne;
    std::string error;
    dir = one.sInput;
    if (!CheckTarget(one, next.sScreenshot, error)) {
      Fail(kProgramName, error);
      return false;
    }
    sViewer.Start();
    if (one.bFolderGiven ? CheckSceneFolder(dir, error) : PrepareScene(sInstall, one, dir, next.sUse, error))
      return true;
    if (!EndingSignal()) Fail(kProgramName, error);
    return false;
  }

  // The picture asked for before, if any.
  void TakeAnswer() {
    if (!sAsked.bAsked) return;
    sAsked.bAsked = false;
    const EDrawn drawn = sViewer.Answer(sAsked.sOne, sAsked.sScreenshot);
    FinishScene(sAsked.sUse);
    if (drawn == kNoHeadless) return NoHeadless(sAsked.sOne);
    if (drawn != kDrawn) Failed();
  }

  // No headless OpenGL: this model and the rest each drawn alone, on a
  // private Xvfb, as a lone screenshot is.
  void NoHeadless(const SViewOptions& one) {
    bHeadless = false;
    RunAlone(one);
  }

  void RunAlone(const SViewOptions& one) {
    if (fRun(one) != 0) Failed();
  }

  void Failed() { iFailed = 1; }

  const SInstall& sInstall;
  CPictureViewer sViewer;
  int (*fRun)(const SViewOptions&);
  SAsked sAsked;  // drawn while the next model converts
  bool bHeadless = true;
  int iFailed = 0;
};

}  // namespace

int DrawEachPicture(const SViewOptions& o, const SInstall& install, int (*run)(const SViewOptions&)) {
  CPictureList list(install, o, run);
  for (const std::string& model : o.vInputs) {
    if (EndingSignal()) break;
    list.Make(OneModel(o, model));
  }
  return list.Finish();
}
