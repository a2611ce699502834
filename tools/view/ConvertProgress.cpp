// The converter's run with its progress on the user's terminal: one line,
// "vantrel-view: converting MODEL: STAGE N%", redrawn in place once the
// conversion has taken kViewProgressDelayMs, and cleared when it ends. The
// converter writes its progress to one pipe (--progress-fd) and its messages
// to another, which is passed on line by line, each above the progress line,
// so the two never run into each other. Without a terminal the converter
// runs as it is, writing to vantrel-view's own standard error.
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Config.h"
#include "View.h"

namespace {

int64_t NowMs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// What one pipe has sent so far, split into lines.
struct SLines {
  int iFd = -1;
  FILE* pTo = nullptr;  // where its lines go on, or null for the progress
  std::string sPending;
  bool IsOpen() const { return iFd >= 0; }
};

// Reads what the pipe holds; its whole lines go to `lines`. At the end of
// the pipe a last line without its newline counts too.
void ReadLines(SLines& in, std::vector<std::string>& lines) {
  char buffer[4096];
  const ssize_t n = read(in.iFd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    if (!in.sPending.empty()) lines.push_back(in.sPending + "\n");
    in.sPending.clear();
    close(in.iFd);
    in.iFd = -1;
    return;
  }
  in.sPending.append(buffer, (size_t)n);
  for (size_t end; (end = in.sPending.find('\n')) != std::string::npos;) {
    lines.push_back(in.sPending.substr(0, end + 1));
    in.sPending.erase(0, end + 1);
  }
}

class CProgressLine {
 public:
  explicit CProgressLine(const std::string& model) : sModel(model), lStart(NowMs()) {}

  // A line from the converter's progress: "STAGE PERCENT WORDS"; the words
  // are shown, with the percent once the stage has one.
  void Take(const std::string& line) {
    char stage[64];
    int percent = 0, words = 0;
    if (std::sscanf(line.c_str(), "%63s %d %n", stage, &percent, &words) != 2 || words == 0) return;
    std::string text = line.substr((size_t)words);
    while (!text.empty() && (text.back() == '\n' || (unsigned char)text.back() < ' ')) text.pop_back();
    sText = percent > 0 && percent < 100 ? text + " " + std::to_string(percent) + "%" : text;
    bDone = std::string(stage) == "done";
  }

  // Draws the line when it has something new and the conversion has run long enough.
  void Draw() {
    if (bDone || sText.empty() || sText == sShown || NowMs() - lStart < kViewProgressDelayMs) return;
    std::fprintf(stderr, "\r%s: converting %s: %s\033[K", kProgramName, sModel.c_str(), sText.c_str());
    std::fflush(stderr);
    sShown = sText;
  }

  // A message or output line from the converter goes above the line, which
  // is then drawn again.
  void Pass(const std::string& message, FILE* to) {
    if (!sShown.empty()) std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    std::fputs(message.c_str(), to);
    std::fflush(to);
    sShown.clear();
    Draw();
  }

  void Clear() {
    if (!sShown.empty()) std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    sShown.clear();
  }

 private:
  std::string sModel;
  int64_t lStart;
  std::string sText, sShown;
  bool bDone = false;
};

// The pipes read until the converter has closed them (it has ended), or a
// signal asks vantrel-view to end.
void FollowConverter(SLines (&pipes)[3], CProgressLine& line) {
  auto open = [&] { return pipes[0].IsOpen() || pipes[1].IsOpen() || pipes[2].IsOpen(); };
  while (open() && !EndingSignal()) {
    struct pollfd p[3];
    for (int k = 0; k < 3; ++k) p[k] = {pipes[k].iFd, POLLIN, 0};  // a closed one (-1) is skipped
    if (poll(p, 3, kConvertProgressPollMs) < 0 && errno != EINTR) break;
    for (int k = 0; k < 3; ++k) {
      if (!pipes[k].IsOpen() || !p[k].revents) continue;
      std::vector<std::string> lines;
      ReadLines(pipes[k], lines);
      for (const std::string& l : lines) pipes[k].pTo ? line.Pass(l, pipes[k].pTo) : line.Take(l);
    }
    line.Draw();
  }
}

void ClosePipe(int (&ends)[2]) {
  for (int fd : ends)
    if (fd >= 0) close(fd);
}

}  // namespace

int RunConverterWithProgress(SChild converter, const std::string& model, FILE* messages, FILE* output) {
  if (!isatty(STDERR_FILENO)) {
    if (messages != stderr) converter.iStderr = fileno(messages);
    if (output != stdout) converter.iStdout = fileno(output);
    return RunChild(converter);
  }
  // The converter's progress, its standard error and its standard output.
  int ends[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  for (auto& pipe : ends)
    if (pipe2(pipe, O_CLOEXEC) != 0) {
      for (auto& made : ends) ClosePipe(made);
      return RunChild(converter);
    }
  // The options go before the "--" that ends them.
  converter.vArgs.insert(converter.vArgs.begin(), {"--progress-fd", std::to_string(ends[0][1])});
  converter.iInheritFd = ends[0][1];
  converter.iStderr = ends[1][1];
  converter.iStdout = ends[2][1];
  const pid_t pid = StartChild(converter);
  SLines pipes[3];
  FILE* const targets[3] = {nullptr, messages, output};
  for (int k = 0; k < 3; ++k) {
    close(ends[k][1]);
    pipes[k].iFd = ends[k][0];
    pipes[k].pTo = targets[k];
  }
  CProgressLine line(model);
  if (pid >= 0) FollowConverter(pipes, line);
  for (SLines& in : pipes)
    if (in.IsOpen()) close(in.iFd);  // ended by a signal: the converter is told, and need not be heard
  line.Clear();
  return pid < 0 ? -1 : WaitChild(pid);
}
