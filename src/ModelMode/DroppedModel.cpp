// A dropped model made into a scene folder by vantrel-view --print-scene:
// its path comes on the child's standard output; its messages come on a
// pipe and are passed on to standard error, the last kept as the reason
// when it fails.
#include "DroppedModel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FilePaths.h"
#include "OwnProgram.h"

namespace {

// vantrel-view beside this program, or where the build puts it.
std::string ViewProgram() {
  const std::string self = OwnProgramPath();
#if defined(VANTREL_MODEL_BUILT) && defined(VANTREL_VIEW_BUILT)
  if (self == VANTREL_MODEL_BUILT) return VANTREL_VIEW_BUILT;
#endif
  return FolderOf(self) + "/vantrel-view";
}

// Runs vantrel-view --print-scene OPTIONS -- MODEL, its output and messages
// on pipes (`held`'s descriptors); -1 when it cannot be started.
pid_t StartPrintScene(const std::string& model, const std::vector<std::string>& options, SHeldScene& held) {
  const std::string program = ViewProgram();
  int out[2], messages[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  if (pipe2(messages, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return -1;
  }
  std::vector<const char*> argv = {program.c_str(), "--print-scene"};
  for (const std::string& option : options) argv.push_back(option.c_str());
  argv.insert(argv.end(), {"--", model.c_str(), nullptr});
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(messages[1], 2);
    const char* failed = "cannot start vantrel-view\n";
    execv(argv[0], (char* const*)argv.data());
    (void)!write(2, failed, std::strlen(failed));
    _exit(127);
  }
  close(out[1]);
  close(messages[1]);
  held.iOutput = out[0];
  held.iMessages = messages[0];
  return pid;
}

// Reads what the messages pipe holds, passing whole lines on to standard
// error; `last` is the last line that was not empty.
void PassOnMessages(int fd, std::string& pending, std::string& last, bool& open) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return;
  if (n <= 0) {
    open = false;
    if (!pending.empty()) pending += '\n';
  } else {
    pending.append(buffer, (size_t)n);
  }
  for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
    const std::string line = pending.substr(0, end);
    std::fprintf(stderr, "%s\n", line.c_str());
    if (!line.empty()) last = line;
  }
}

// A line without the name of the program that wrote it ("vantrel-view: ").
std::string WithoutProgramName(const std::string& line) {
  const size_t colon = line.find(": ");
  return colon != std::string::npos && line.compare(0, 8, "vantrel-") == 0 ? line.substr(colon + 2) : line;
}

}  // namespace

bool CDropGathering::Add(const SDL_DropEvent& event, std::vector<std::string>& files) {
  switch (event.type) {
    case SDL_DROPBEGIN:
      vFiles.clear();
      bOpen = true;
      return false;
    case SDL_DROPFILE:
      if (event.file) vFiles.push_back(event.file);
      SDL_free(event.file);
      if (bOpen) return false;
      break;
    case SDL_DROPCOMPLETE: break;
    default: SDL_free(event.file); return false;
  }
  bOpen = false;
  files.swap(vFiles);
  vFiles.clear();
  return !files.empty();
}

std::string OthersDroppedLine(const std::vector<std::string>& files) {
  if (files.size() < 2) return "";
  std::string line = std::to_string(files.size()) + " files dropped; showing " + NameOf(files[0]) + ", not ";
  for (size_t k = 1; k < files.size(); ++k) line += (k > 1 ? ", " : "") + NameOf(files[k]);
  return line;
}

void LetGoOfScene(SHeldScene& held) {
  for (int* fd : {&held.iOutput, &held.iMessages})
    if (*fd >= 0) close(*fd);
  held.iOutput = held.iMessages = -1;
  if (held.iPid > 0)
    while (waitpid(held.iPid, nullptr, 0) < 0 && errno == EINTR) {
    }
  held.iPid = -1;
}

int ConvertDroppedModel(const std::string& model, const std::vector<std::string>& options,
                        std::string& folder, SHeldScene& held, std::string& error, volatile pid_t* running) {
  held = SHeldScene{};
  held.iPid = StartPrintScene(model, options, held);
  if (held.iPid < 0) {
    error = model + ": cannot start vantrel-view: " + std::strerror(errno);
    return 0;
  }
  *running = held.iPid;
  std::string path, pending, last;
  bool messagesOpen = true, answered = false;
  // The path ends with a newline; the messages are read meanwhile, so that
  // the child never waits on a full pipe.
  while (!answered) {
    pollfd fds[2] = {{held.iOutput, POLLIN, 0}, {messagesOpen ? held.iMessages : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents) PassOnMessages(held.iMessages, pending, last, messagesOpen);
    if (!fds[0].revents) continue;
    char c;
    const ssize_t n = read(held.iOutput, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n')
      answered = true;
    else
      path += c;
  }
  *running = -1;
  if (answered && !path.empty()) {
    folder = path;
    return 1;
  }
  while (messagesOpen) PassOnMessages(held.iMessages, pending, last, messagesOpen);
  LetGoOfScene(held);
  error = !last.empty() ? WithoutProgramName(last) : model + ": vantrel-view made no scene";
  return 0;
}
