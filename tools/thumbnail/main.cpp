// vantrel-thumbnail: a file manager's picture of a 3D model, drawn as
// vantrel-view shows it (framed, on its ground, with its shadow), without a
// display and within a time and a memory limit.
#include <cstdio>

#include "Thumbnail.h"
#include "Locate.h"
#include "Process.h"

const char* const kThumbnailProgram = "vantrel-thumbnail";
// The name the shared code of vantrel-view (private display, screenshot
// target) puts before its lines: the program the user ran.
const char* const kProgramName = "vantrel-thumbnail";

int main(int argc, char** argv) {
  SThumbnailOptions options;
  std::string error;
  switch (ParseThumbnailCommandLine(argc, argv, options, error)) {
    case kThumbParseError:
      std::fprintf(stderr, "%s: %s (see %s --help)\n", kThumbnailProgram, error.c_str(), kThumbnailProgram);
      return 2;
    case kThumbParseDone: return 0;
    case kThumbParseRun: break;
  }
  LimitRun();
  SInstall programs;
  if (LocateInstall(VANTREL_THUMBNAIL_BUILT, programs, error) && MakeThumbnail(programs, options, error))
    return 0;
  std::fprintf(stderr, "%s: %s\n", kThumbnailProgram, error.c_str());
  return 1;
}
