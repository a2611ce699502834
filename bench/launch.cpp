// Times one run of a program from outside: launches it with its standard
// output on a pipe, notes when its frame-rate lines arrive, stops it, and
// prints one line of figures:
//
//   startup_ms=  launch to the first frame-rate line (with --exit: to the exit)
//   first_ms=    1000 / the first figure printed (the program's own start-up)
//   frame_ms=    median of 1000 / figure over the frames after --skip
//   rss_mb=      peak resident memory (the kernel's high-water mark)
//   cpu=         CPU seconds per wall second over --cpu-seconds, if asked
//
// With --tree-memory NAME it also follows the program's process tree in
// /proc every 10 ms while it runs (a program that runs others, vantrel-view,
// is measured whole) and adds:
//
//   named_mb=    the peak resident memory of each process named NAME and of
//                each of its descendants, summed (a converter and its
//                importing child: what the conversion holds at most, whether
//                or not their peaks coincide); nan when none ran
//   tree_mb=     the most resident memory the whole tree held at one sample
//
// rss_mb is then the largest single process of the tree (wait4's figure
// covers the children each process waited for).
//
// With --input, a command (xdotool, say) runs once the skipped frames are
// in, and frame_ms counts only the frames that begin after it has run: the
// frames of a viewer with a key held or its camera turned.
//
// A frame-rate line holds a number alone ("25", "33.3333", "inf"). With
// --milliseconds the lines hold each frame's milliseconds instead (model
// mode's --frame-times), and first_ms and frame_ms are those figures.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SOptions {
  std::string sDir = ".";
  std::string sAfter;     // frame lines count only after a line starting with this
  std::string sInput;     // run after the skipped frames; frame_ms then counts later frames
  std::string sRelease;   // run once the program is stopped (a held key let go)
  std::string sTreeName;  // with --tree-memory: the processes whose trees are summed
  int iFrames = 20;
  int iSkip = 3;
  double fCpuSeconds = 0;
  double fTimeout = 120;
  bool bUntilExit = false;
  bool bMilliseconds = false;  // the lines hold milliseconds, not frame rates
  char** ppCommand = nullptr;
};

void Usage(FILE* to) {
  std::fprintf(to,
               "Usage: vantrel-bench-launch [options] -- PROGRAM [ARGS...]\n"
               "Runs PROGRAM, times its start-up and frames from outside, stops it and\n"
               "prints: startup_ms first_ms frame_ms rss_mb cpu.\n\n"
               "Options:\n"
               "  --dir DIR          working directory of the program (default .)\n"
               "  --frames N         stop after N frame-rate lines (default 20)\n"
               "  --skip K           leave the first K frames out of frame_ms (default 3)\n"
               "  --after TEXT       count frame lines only after a line starting with TEXT\n"
               "  --cpu-seconds S    after the skipped frames, measure CPU use over S seconds\n"
               "  --input CMD        after the skipped frames, run CMD (sh -c) and count only\n"
               "                     the frames after it in frame_ms\n"
               "  --release CMD      run CMD (sh -c) once the program is stopped\n"
               "  --exit             wait for the program to end; startup_ms is launch to exit\n"
               "  --milliseconds     the frame lines hold milliseconds, not frames per second\n"
               "  --tree-memory NAME follow the process tree: named_mb= (peaks of the processes\n"
               "                     named NAME and their descendants, summed) and tree_mb=\n"
               "  --timeout S        give up after S seconds (default 120)\n"
               "  -h, --help         show this help\n");
}

bool ParseOptions(int argc, char** argv, SOptions& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--") {
      if (i + 1 >= argc) return false;
      o.ppCommand = argv + i + 1;
      return true;
    } else if (a == "-h" || a == "--help") {
      Usage(stdout);
      std::exit(0);
    } else if (a == "--exit") {
      o.bUntilExit = true;
    } else if (a == "--milliseconds") {
      o.bMilliseconds = true;
    } else if (a == "--dir" && hasValue) {
      o.sDir = argv[++i];
    } else if (a == "--after" && hasValue) {
      o.sAfter = argv[++i];
    } else if (a == "--input" && hasValue) {
      o.sInput = argv[++i];
    } else if (a == "--tree-memory" && hasValue) {
      o.sTreeName = argv[++i];
    } else if (a == "--release" && hasValue) {
      o.sRelease = argv[++i];
    } else if (a == "--frames" && hasValue) {
      o.iFrames = std::atoi(argv[++i]);
    } else if (a == "--skip" && hasValue) {
      o.iSkip = std::atoi(argv[++i]);
    } else if (a == "--cpu-seconds" && hasValue) {
      o.fCpuSeconds = std::atof(argv[++i]);
    } else if (a == "--timeout" && hasValue) {
      o.fTimeout = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "vantrel-bench-launch: unknown option or missing value: %s\n", a.c_str());
      return false;
    }
  }
  return false;
}

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

bool IsFrameLine(const std::string& line, double& figure) {
  if (line == "inf") {
    figure = INFINITY;
    return true;
  }
  if (line.empty() || line.find_first_not_of("0123456789.e+-") != std::string::npos) return false;
  char* end = nullptr;
  figure = std::strtod(line.c_str(), &end);
  return *end == '\0';
}

// User plus system time of all the process's threads, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');  // the command name may hold spaces
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int k = 3; k <= 15 && fields >> field; ++k) {
    if (k == 14) utime = std::atof(field.c_str());
    if (k == 15) stime = std::atof(field.c_str());
  }
  return (utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

// What one sample of /proc/PID/status says of a process.
struct SProcessSample {
  std::string sName;
  pid_t iParent = 0;
  double fPeakMb = 0;      // VmHWM: the high-water mark so far
  double fResidentMb = 0;  // VmRSS
};

bool ReadProcessStatus(pid_t pid, SProcessSample& sample) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  bool peakSeen = false;
  while (in >> key) {
    if (key == "Name:") {
      in >> sample.sName;
    } else if (key == "PPid:") {
      in >> sample.iParent;
    } else if (key == "VmHWM:") {
      in >> sample.fPeakMb;
      sample.fPeakMb /= 1024;
      peakSeen = true;
    } else if (key == "VmRSS:") {
      in >> sample.fResidentMb;
      sample.fResidentMb /= 1024;
    }
    in.ignore(1 << 20, '\n');
  }
  return peakSeen;  // a zombie has no memory lines
}

// The children of every thread of `pid`.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return children;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + entry->d_name + "/children");
    for (pid_t child; in >> child;) children.push_back(child);
  }
  closedir(dir);
  return children;
}

// Every process ever seen in the tree, its latest sample (VmHWM only grows,
// so the latest is its peak but for what it gained after the last sample).
struct STreeMemory {
  std::map<pid_t, SProcessSample> mSeen;
  double fMostResidentMb = 0;
};

void SampleTree(pid_t root, STreeMemory& tree) {
  std::vector<pid_t> pending = {root};
  double resident = 0;
  while (!pending.empty()) {
    pid_t pid = pending.back();
    pending.pop_back();
    SProcessSample sample;
    if (!ReadProcessStatus(pid, sample)) continue;
    tree.mSeen[pid] = sample;
    resident += sample.fResidentMb;
    for (pid_t child : ChildrenOf(pid)) pending.push_back(child);
  }
  tree.fMostResidentMb = std::max(tree.fMostResidentMb, resident);
}

// The peaks of the processes named `name` and of their descendants, summed;
// NAN when none was seen.
double SubtreePeaksMb(const STreeMemory& tree, const std::string& name) {
  double sum = 0;
  bool any = false;
  for (const auto& [pid, sample] : tree.mSeen) {
    bool inside = false;
    for (auto it = tree.mSeen.find(pid); it != tree.mSeen.end(); it = tree.mSeen.find(it->second.iParent)) {
      if (it->second.sName == name) {
        inside = true;
        break;
      }
    }
    if (!inside) continue;
    sum += sample.fPeakMb;
    any = true;
  }
  return any ? sum : NAN;
}

pid_t Start(const SOptions& o, int& readEnd) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // stopped as a group: a program that runs another (vantrel-view) ends whole
    dup2(fds[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(fds[0]);
    close(fds[1]);
    if (chdir(o.sDir.c_str()) != 0) _exit(126);
    execvp(o.ppCommand[0], o.ppCommand);
    _exit(127);
  }
  if (pid > 0) setpgid(pid, pid);  // as the child does: whichever runs first
  close(fds[1]);
  readEnd = fds[0];
  return pid;
}

// Runs a shell command to its end; its output goes to standard error.
bool RunCommand(const std::string& command) {
  pid_t pid = fork();
  if (pid == 0) {
    dup2(2, 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  SOptions o;
  if (!ParseOptions(argc, argv, o)) {
    Usage(stderr);
    return 2;
  }

  int out = -1;
  double start = Now();
  pid_t pid = Start(o, out);
  if (pid < 0) {
    std::perror("vantrel-bench-launch: cannot start the program");
    return 1;
  }

  bool counting = o.sAfter.empty();
  std::vector<double> frames;  // milliseconds of work, from the printed figures
  double firstSeen = NAN, cpu = NAN, cpuStart = 0, wallStart = 0;
  bool exited = false, timedOut = false;
  // Frames from firstSteady on count in frame_ms. With --input that is known
  // once the lines printed while the command ran have been read: the frame
  // in progress then may have begun before the input, the next one has not.
  size_t firstSteady = (size_t)o.iSkip;
  bool inputSent = o.sInput.empty(), inputCounted = inputSent;
  std::string pending;
  char chunk[65536];
  const double kTreeSampleSeconds = 0.01;
  STreeMemory tree;
  double lastTreeSample = 0;
  for (;;) {
    if (!o.sTreeName.empty() && Now() - lastTreeSample >= kTreeSampleSeconds) {
      SampleTree(pid, tree);
      lastTreeSample = Now();
    }
    if (!inputSent && (int)frames.size() >= o.iSkip) {
      if (!RunCommand(o.sInput)) std::fprintf(stderr, "vantrel-bench-launch: the input command failed\n");
      inputSent = true;
    }
    bool enoughFrames = frames.size() >= firstSteady + (size_t)(o.iFrames - o.iSkip);
    if (!o.bUntilExit && inputCounted && enoughFrames && !(o.fCpuSeconds > 0 && std::isnan(cpu))) break;
    if (Now() - start > o.fTimeout) {
      timedOut = true;
      break;
    }
    // CPU use is measured while the program runs idle, past its first frames.
    if (o.fCpuSeconds > 0 && (int)frames.size() >= o.iSkip) {
      if (wallStart == 0) {
        wallStart = Now();
        cpuStart = CpuSeconds(pid);
      } else if (std::isnan(cpu) && Now() - wallStart >= o.fCpuSeconds) {
        cpu = (CpuSeconds(pid) - cpuStart) / (Now() - wallStart);
      }
    }
    pollfd p = {out, POLLIN, 0};
    if (poll(&p, 1, inputSent && !inputCounted ? 0 : 10) <= 0) {
      if (inputSent && !inputCounted) {
        firstSteady = frames.size() + 1;
        inputCounted = true;
      }
      continue;
    }
    ssize_t got = read(out, chunk, sizeof chunk);
    if (got <= 0) {
      exited = true;
      break;
    }
    double when = Now();
    pending.append(chunk, (size_t)got);
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      double figure = 0;
      if (!counting) {
        counting = line.compare(0, o.sAfter.size(), o.sAfter) == 0;
      } else if (IsFrameLine(line, figure)) {
        if (frames.empty()) firstSeen = when;
        frames.push_back(o.bMilliseconds ? figure : 1000.0 / figure);
      }
    }
  }
  double end = Now();

  if (!exited) kill(-pid, SIGKILL);
  int status = 0;
  rusage usage;
  wait4(pid, &status, 0, &usage);
  if (!o.sRelease.empty()) RunCommand(o.sRelease);
  if (o.bUntilExit) {
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "vantrel-bench-launch: %s did not finish cleanly\n", o.ppCommand[0]);
      return 1;
    }
    firstSeen = end;
  } else if (frames.size() < firstSteady + (size_t)(o.iFrames - o.iSkip)) {
    std::fprintf(stderr, "vantrel-bench-launch: %s printed %zu of %zu frame lines\n", o.ppCommand[0],
                 frames.size(), firstSteady + (size_t)(o.iFrames - o.iSkip));
    return 1;
  }

  std::vector<double> steady;
  for (size_t k = firstSteady; k < frames.size(); ++k) steady.push_back(frames[k]);
  std::printf("startup_ms=%.1f first_ms=%.1f frame_ms=%.2f rss_mb=%.1f cpu=%.3f", (firstSeen - start) * 1000,
              frames.empty() ? NAN : frames[0], Median(steady), usage.ru_maxrss / 1024.0, cpu);
  if (!o.sTreeName.empty())
    std::printf(" named_mb=%.1f tree_mb=%.1f", SubtreePeaksMb(tree, o.sTreeName), tree.fMostResidentMb);
  std::printf("\n");
  return 0;
}
