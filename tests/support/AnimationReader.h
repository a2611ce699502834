// Animations read back frame by frame, as a player shows them: animated
// WebP (libwebp's decoder), GIF (giflib) and APNG (its chunks read here).
#ifndef VANTREL_TESTS_ANIMATION_READER_H
#define VANTREL_TESTS_ANIMATION_READER_H

#include <string>
#include <vector>

#include "Picture.h"

struct SReadAnimation {
  std::string sFormat;  // "webp", "gif" or "apng"
  int iWidth = 0;
  int iHeight = 0;
  int iLoops = -1;  // 0: forever
  std::vector<SPicture> vFrames;
  std::vector<long> vDurationsMs;

  long TotalMs() const {
    long total = 0;
    for (long ms : vDurationsMs) total += ms;
    return total;
  }
};

// Reads the animation in `path` (its format from its first bytes); false,
// with `error`, when it is none of the three or is damaged.
bool ReadAnimation(const std::string& path, SReadAnimation& animation, std::string& error);

#endif
