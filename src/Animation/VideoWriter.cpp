// MP4 and WebM through the ffmpeg program: raw RGB frames go to it on a
// socket (a write after it died fails, with no SIGPIPE to end the viewer)
// and it writes the file with its default codec for the container.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Writers.h"

namespace {

// Raw RGB frames of the given size come in on standard input, and the file goes to descriptor 3,
// which Start sets up. The rate is frames over the rounded length in ms, so 30 frames over 2 s
// give "30000/2000". The pad filter rounds odd sides up, so 641x481 becomes 642x482.
std::vector<std::string> FfmpegArguments(EAnimationFormat format, const SAnimationShape& shape) {
  const std::string size = std::to_string(shape.iWidth) + "x" + std::to_string(shape.iHeight);
  // Frames per second as a fraction: frames / (seconds in ms / 1000).
  const std::string rate = std::to_string((long)shape.iFrames * 1000) + "/" +
                           std::to_string(FrameStart(shape, shape.iFrames, 1000));
  return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "rgb24",
          "-s", size, "-framerate", rate, "-i", "pipe:0",
          // Players want 4:2:0, which needs even sides.
          "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-pix_fmt", "yuv420p", "-f",
          format == kAnimationMp4 ? "mp4" : "webm", "-y", "file:/dev/fd/3"};
}

// Start forks ffmpeg with one end of a socket pair, AddFrame streams frames into it, and Finish
// closes the socket and waits. A writer destroyed without Finish terminates ffmpeg and reaps it.
class CVideoWriter : public CAnimationWriter {
 public:
  CVideoWriter(const SAnimationShape& shape, int fd) : sShape(shape), iFd(fd) {}
  ~CVideoWriter() override {
    if (iSocket >= 0) close(iSocket);
    if (iPid > 0) {
      kill(iPid, SIGTERM);
      Wait();
    }
  }

  int Start(EAnimationFormat format, std::string& error) {
    int ends[2];
    // With SOCK_CLOEXEC, the child keeps the socket only as its standard input; if ffmpeg also
    // held ends[0], it would never see the end of its input.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      error = std::string("cannot talk to ffmpeg: ") + std::strerror(errno);
      return 0;
    }
    const std::vector<std::string> args = FfmpegArguments(format, sShape);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    iPid = fork();
    if (iPid == 0) {
      // In the child: standard input is the socket, standard output is /dev/null, and descriptor 3
      // is the output file that "file:/dev/fd/3" names. A failed open leaves -1, so dup2 fails and
      // the child exits with status 127.
      const int null = open("/dev/null", O_WRONLY);
      // dup2 clears close-on-exec on the copies.
      if (dup2(ends[1], 0) < 0 || dup2(null, 1) < 0 || dup2(iFd, 3) < 0) _exit(127);
      execvp("ffmpeg", argv.data());
      _exit(127);
    }
    // The parent closes the child's end even when fork failed, so that closing iSocket later is
    // the end of ffmpeg's input; iSocket is kept so that the destructor closes it.
    close(ends[1]);
    iSocket = ends[0];
    if (iPid < 0) {
      error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
      return 0;
    }
    return 1;
  }

  int AddFrame(const std::vector<unsigned char>& rgb, std::string& error) override {
    for (size_t done = 0; done < rgb.size();) {
      // With MSG_NOSIGNAL, a dead ffmpeg makes the send fail with EPIPE instead of raising
      // SIGPIPE. EINTR retries, while a return of 0 or any other error reaps ffmpeg to report how
      // it ended.
      const ssize_t sent = send(iSocket, rgb.data() + done, rgb.size() - done, MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) {
        error = "ffmpeg stopped taking frames" + EndOfFfmpeg();
        return 0;
      }
      done += (size_t)sent;
    }
    return 1;
  }

  int Finish(std::string& error) override {
    // Closing the socket is ffmpeg's end of input: it must come before the wait, or ffmpeg would
    // never finish the file and exit.
    close(iSocket);
    iSocket = -1;
    const std::string ending = EndOfFfmpeg();
    if (!ending.empty()) {
      error = "ffmpeg failed" + ending;
      return 0;
    }
    // As in WriteAndSync, EINVAL for a descriptor that cannot be synced is passed over.
    if (fsync(iFd) != 0 && errno != EINVAL) {
      error = std::strerror(errno);
      return 0;
    }
    return 1;
  }

 private:
  // Retries a waitpid interrupted by a signal; iPid is cleared afterwards, so neither EndOfFfmpeg
  // nor the destructor waits for the same process twice.
  int Wait() {
    int status = 0;
    while (waitpid(iPid, &status, 0) < 0 && errno == EINTR) {
    }
    iPid = -1;
    return status;
  }

  // Empty when ffmpeg ended well; else how it ended, as ": ...".
  std::string EndOfFfmpeg() {
    // When iPid is not positive, ffmpeg was already reaped, for instance after a failed AddFrame.
    if (iPid <= 0) return ": it had already ended";
    const int status = Wait();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    if (WIFEXITED(status)) return ": exit status " + std::to_string(WEXITSTATUS(status));
    return std::string(": ") + strsignal(WTERMSIG(status));
  }

  SAnimationShape sShape;
  int iFd;
  int iSocket = -1;
  pid_t iPid = -1;
};

}  // namespace

std::unique_ptr<CAnimationWriter> OpenVideoWriter(EAnimationFormat format, const SAnimationShape& shape,
                                                  int fd, std::string& error) {
  // Checked first, so a missing program is reported in words rather than as the child's exit
  // status 127.
  if (!ProgramOnPath("ffmpeg")) {
    error =
        std::string(format == kAnimationMp4 ? "MP4" : "WebM") +
        " needs the ffmpeg program, and there is none on PATH (install ffmpeg, or write .webp, .gif or .png)";
    return nullptr;
  }
  auto writer = std::make_unique<CVideoWriter>(shape, fd);
  if (!writer->Start(format, error)) return nullptr;
  return writer;
}
