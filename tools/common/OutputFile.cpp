// Output files written whole and safely: under a temporary name in the
// output's folder that is renamed over the output, so a failure or a signal
// never leaves a partly written file or the temporary behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "FilePaths.h"
#include "OutputFile.h"
#include "WholeFile.h"

namespace {

bool gNoRoom = false;

int Fail(const std::string& path, const char* what, std::string& error) {
  if (errno == ENOSPC || errno == EDQUOT || errno == EROFS) gNoRoom = true;
  error = path + ": " + what + ": " + std::strerror(errno);
  return 0;
}

int WriteAll(int fd, const std::vector<SByteSpan>& parts) {
  for (const SByteSpan& part : parts)
    if (!WriteWhole(fd, part.pData, part.qwSize)) return 0;
  return 1;
}

// ---- the temporary file, removed on every failure and on SIGINT, SIGTERM, SIGHUP ----

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the signal handler needs, in plain memory: it may run at any moment.
volatile sig_atomic_t gTempFolder = -1;
char gTempName[32];
struct sigaction gPreviousActions[3];

void RemoveTempAndDie(int signal) {
  if (gTempFolder >= 0) unlinkat(gTempFolder, gTempName, 0);
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigaction(signal, &plain, nullptr);
  raise(signal);
}

void WatchTemp(int folder, const char* name) {
  std::strncpy(gTempName, name, sizeof gTempName - 1);
  gTempFolder = folder;
  struct sigaction action = {};
  action.sa_handler = RemoveTempAndDie;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kCleanupSignals[i], &action, &gPreviousActions[i]);
}

void ForgetTemp() {
  for (int i = 0; i < 3; ++i) sigaction(kCleanupSignals[i], &gPreviousActions[i], nullptr);
  gTempFolder = -1;
}

// A short hidden name beside the output: it fits wherever the output's name
// does, and the folder is named by its descriptor, so the path never grows.
int CreateTemp(int folder, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != (ssize_t)sizeof random)
      for (unsigned char& r : random) r = (unsigned char)std::rand();
    name = ".vantrel-";
    for (unsigned char r : random) name += "abcdefghijklmnopqrstuvwxyz0123456789"[r % 36];
    const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// An existing output keeps its owner and permission bits; a new one gets
// the usual ones. Should this fail, the file is still written, private.
void SetMode(int fd, const SOutputFile& out) {
  if (out.bExists) {
    if (fchown(fd, out.dwOwner, out.dwGroup) != 0) {
      // Only the owner's own files can be given away; the file stays ours.
    }
    (void)fchmod(fd, out.dwMode);
    return;
  }
  const mode_t mask = umask(0);
  umask(mask);
  (void)fchmod(fd, 0666 & ~mask);
}

int WriteTemp(int fd, const std::vector<SByteSpan>& parts, uint64_t zeroTail) {
  uint64_t size = zeroTail;
  for (const SByteSpan& part : parts) size += part.qwSize;
  const bool filled = WriteAll(fd, parts) && (zeroTail == 0 || ftruncate(fd, (off_t)size) == 0);
  const bool written = filled && fsync(fd) == 0;
  // The first failure's reason is the one reported.
  const int writeErrno = errno;
  const bool closed = close(fd) == 0;
  if (!written) errno = writeErrno;
  return closed && written;
}

// Between the first look and the rename something else may have appeared
// at the output's place; it is replaced only if it is still a regular file.
int StillReplaceable(int folder, const SOutputFile& out, std::string& error) {
  struct stat st;
  if (fstatat(folder, out.sName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 1;
  if (S_ISREG(st.st_mode)) return 1;
  error = out.sShownPath + ": is now " + FileKind(st.st_mode) + ", not a regular file; nothing written";
  return 0;
}

int RefuseKind(const std::string& path, mode_t mode, std::string& error) {
  error = path + ": is " + FileKind(mode) + ", not a regular file; name a regular file or a new one";
  return 0;
}

}  // namespace

int PrepareOutput(const std::string& path, SOutputFile& out, std::string& error) {
  out = SOutputFile();
  out.sShownPath = path;
  std::string target = path;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // A link is followed only to a regular file, and the user is told where.
    struct stat to;
    if (stat(path.c_str(), &to) != 0) {
      error = path + ": is a symbolic link to nothing that exists (" + std::strerror(errno) +
              "); name the file itself";
      return 0;
    }
    if (!S_ISREG(to.st_mode)) return RefuseKind(path + " (a symbolic link)", to.st_mode, error);
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return Fail(path, "cannot follow the symbolic link", error);
    target = resolved;
    out.sNote = path + ": is a symbolic link; writing the file it points to, " + target;
    st = to;
  } else if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return Fail(path, "cannot create the output file", error);
    out.sFolder = FolderOf(path);
    out.sName = NameOf(path);
    if (out.sName.empty()) {
      error = path + ": names a folder; name the output file";
      return 0;
    }
    return 1;
  }
  if (!S_ISREG(st.st_mode)) return RefuseKind(path, st.st_mode, error);
  out.sFolder = FolderOf(target);
  out.sName = NameOf(target);
  out.bExists = true;
  out.dwMode = st.st_mode & 07777;
  out.dwOwner = st.st_uid;
  out.dwGroup = st.st_gid;
  return 1;
}

int WriteOutput(const SOutputFile& out, const std::vector<unsigned char>& bytes, std::string& error,
                uint64_t zeroTail) {
  return WriteOutputParts(out, {{bytes.data(), bytes.size()}}, error, zeroTail);
}

int WriteOutputParts(const SOutputFile& out, const std::vector<SByteSpan>& parts, std::string& error,
                     uint64_t zeroTail) {
  const std::string& path = out.sShownPath;
  const int folder = open(out.sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return Fail(path, "cannot create the output file", error);
  // Held until the handler knows the name, so no signal falls in between.
  sigset_t cleanupSignals, previous;
  sigemptyset(&cleanupSignals);
  for (int s : kCleanupSignals) sigaddset(&cleanupSignals, s);
  sigprocmask(SIG_BLOCK, &cleanupSignals, &previous);
  std::string temp;
  const int fd = CreateTemp(folder, temp);
  if (fd >= 0) WatchTemp(folder, temp.c_str());
  const int createErrno = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (fd < 0) {
    errno = createErrno;
    Fail(path, "cannot create the output file", error);
    close(folder);
    return 0;
  }
  SetMode(fd, out);
  int ok = WriteTemp(fd, parts, zeroTail);
  if (!ok) Fail(path, "cannot write the output file", error);
  if (ok) ok = StillReplaceable(folder, out, error);
  if (ok && renameat(folder, temp.c_str(), folder, out.sName.c_str()) != 0) {
    Fail(path, "cannot replace the output file", error);
    ok = 0;
  }
  if (!ok) unlinkat(folder, temp.c_str(), 0);
  ForgetTemp();
  close(folder);
  return ok;
}

bool OutputHadNoRoom() { return gNoRoom; }

int WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                        std::string& error) {
  SOutputFile out;
  return PrepareOutput(path, out, error) && WriteOutput(out, bytes, error);
}

int WriteOwnFile(const std::string& folder, const std::string& name, const std::vector<unsigned char>& bytes,
                 std::string& error) {
  SOutputFile out;
  out.sShownPath = folder + "/" + name;
  out.sFolder = folder;
  out.sName = name;
  struct stat st;
  if (lstat(out.sShownPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) &&
      unlink(out.sShownPath.c_str()) != 0)
    return Fail(out.sShownPath, "cannot remove what stands in its place", error);
  return WriteOutput(out, bytes, error);
}
