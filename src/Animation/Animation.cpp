// What every format shares: the format from a name, frame times and the
// writer's choice.
#include "Animation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "WholeFile.h"
#include "Writers.h"

namespace {

// Pairs a file-name ending with the format it selects; AnimationExtensions lists kFormats in this
// order.
struct SFormatName {
  const char* sExtension;
  EAnimationFormat eFormat;
};
const SFormatName kFormats[] = {{".webp", kAnimationWebp},
                                {".gif", kAnimationGif},
                                {".png", kAnimationApng},
                                {".mp4", kAnimationMp4},
                                {".webm", kAnimationWebm}};

// std::tolower is given each byte as unsigned char, so bytes above 127 never reach it as negative
// values.
std::string Lower(std::string text) {
  for (char& c : text) c = (char)std::tolower((unsigned char)c);
  return text;
}

}  // namespace

// Only the part after the last '/' is matched, lower-cased, and it must be longer than the
// extension: "Spin.GIF" gives kAnimationGif, while ".gif" alone or "a.gif/out" gives
// kAnimationNone.
EAnimationFormat AnimationFormatOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = Lower(slash == std::string::npos ? path : path.substr(slash + 1));
  for (const SFormatName& f : kFormats) {
    const size_t n = std::strlen(f.sExtension);
    if (name.size() > n && name.compare(name.size() - n, n, f.sExtension) == 0) return f.eFormat;
  }
  return kAnimationNone;
}

std::string AnimationExtensions() {
  std::string list;
  // Gives ".webp, .gif, .png, .mp4, .webm", the list that error messages quote.
  for (const SFormatName& f : kFormats) list += (list.empty() ? "" : ", ") + std::string(f.sExtension);
  return list;
}

// Each frame's start is rounded on its own, in the caller's units: 30 frames over 2 s in ms put
// frame 1 at lround(2 * 1000 * 1 / 30) = 67 and frame 2 at 133.
long FrameStart(const SAnimationShape& shape, int index, int unitsPerSecond) {
  return std::lround(shape.fSeconds * unitsPerSecond * index / shape.iFrames);
}

// Durations are differences of rounded starts, so they never drift: with the example, frame 0
// lasts 67 ms and frame 1 lasts 66, and all of them add up to FrameStart at iFrames exactly.
long FrameDuration(const SAnimationShape& shape, int index, int unitsPerSecond) {
  return FrameStart(shape, index + 1, unitsPerSecond) - FrameStart(shape, index, unitsPerSecond);
}

std::unique_ptr<CAnimationWriter> OpenAnimationWriter(EAnimationFormat format, const SAnimationShape& shape,
                                                      int fd, std::string& error) {
  // kAnimationNone, and any value not listed, falls out of the switch to the error below.
  switch (format) {
    case kAnimationWebp: return OpenWebpWriter(shape, fd, error);
    case kAnimationGif: return OpenGifWriter(shape, fd, error);
    case kAnimationApng: return OpenApngWriter(shape, fd, error);
    case kAnimationMp4:
    case kAnimationWebm: return OpenVideoWriter(format, shape, fd, error);
    case kAnimationNone: break;
  }
  error = "not an animation format (" + AnimationExtensions() + ")";
  return nullptr;
}

// Walks PATH's entries in order and answers true on the first regular, executable file named
// `program`; an unset PATH answers false.
bool ProgramOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  const std::string folders = path;
  // `<=` lets a trailing ':' give one last, empty entry, which is read as ".": PATH "/usr/bin:"
  // tries "/usr/bin/ffmpeg", then "./ffmpeg".
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + program;
    struct stat st;
    // stat follows symbolic links, so a link to a program counts; S_ISREG keeps out a folder that
    // merely has execute permission.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

int WriteAndSync(int fd, const std::vector<unsigned char>& bytes, std::string& error) {
  // fsync's EINVAL, for a descriptor that cannot be synced, is passed over; a short write or any
  // other fsync error becomes errno's text.
  if (!WriteWhole(fd, bytes.data(), bytes.size()) || (fsync(fd) != 0 && errno != EINVAL)) {
    error = std::strerror(errno);
    return 0;
  }
  return 1;
}
