// Animations written from pictures drawn one after another: a looping
// animated WebP, GIF or PNG (APNG), or an MP4 or WebM made by the ffmpeg
// program. No OpenGL, no window: frames come in as RGB rows from the top.
#ifndef VANTREL_ANIMATION_H
#define VANTREL_ANIMATION_H

#include <memory>
#include <string>
#include <vector>

enum EAnimationFormat {
  kAnimationWebp,
  kAnimationGif,
  kAnimationApng,
  kAnimationMp4,
  kAnimationWebm,
  kAnimationNone
};

// The format a file name asks for, from its extension (any case): .webp,
// .gif, .png (APNG), .mp4, .webm; kAnimationNone for any other.
EAnimationFormat AnimationFormatOf(const std::string& path);

// The extensions AnimationFormatOf knows, for a message: ".webp, .gif, ...".
std::string AnimationExtensions();

// What an animation is: `iFrames` pictures of `iWidth` x `iHeight` over
// `fSeconds`, played in a loop forever.
struct SAnimationShape {
  int iWidth = 0;
  int iHeight = 0;
  int iFrames = 0;
  double fSeconds = 0;
};

// When frame `index` starts, in `unitsPerSecond` (1000: milliseconds, 100:
// a GIF's hundredths), rounded so that the durations add up to the whole
// length exactly; frame iFrames starts at the end.
long FrameStart(const SAnimationShape& shape, int index, int unitsPerSecond);

// Frame `index`'s duration in those units: FrameStart(index + 1) - FrameStart(index).
long FrameDuration(const SAnimationShape& shape, int index, int unitsPerSecond);

// Writes an animation into the file it was opened on, one frame at a time.
// Every function returns 1 on success and 0 with `error` set to the reason
// alone; after a failure the writer takes nothing more and the file is left
// for the caller to remove.
class CAnimationWriter {
 public:
  virtual ~CAnimationWriter() = default;
  // The next frame: iWidth x iHeight RGB pixels, rows from the top.
  virtual int AddFrame(const std::vector<unsigned char>& rgb, std::string& error) = 0;
  // After the last frame: the file is written whole and synced to the disk.
  virtual int Finish(std::string& error) = 0;
};

// A writer of `format` into `fd` (an open, empty, regular file, left open),
// or null with `error` set. The video formats run the ffmpeg program found
// on PATH, which writes the file; where there is none, `error` says so.
std::unique_ptr<CAnimationWriter> OpenAnimationWriter(EAnimationFormat format, const SAnimationShape& shape,
                                                      int fd, std::string& error);

// Whether `program` is an executable file in one of PATH's folders.
bool ProgramOnPath(const std::string& program);

#endif
