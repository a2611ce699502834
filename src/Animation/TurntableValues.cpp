/*
 * Checks the turntable's three option values, and each check returns 1, or returns 0 with a
 * one-line message naming the option and the text given. The file is judged only by its extension,
 * through AnimationFormatOf; frames go through ParseWholeNumber's range, and seconds are read
 * here.
 */
#include "TurntableValues.h"

#include <cstdlib>

#include "Animation.h"
#include "CommandLine.h"
#include "Config.h"

int CheckTurntableFile(const std::string& path, std::string& error) {
  if (AnimationFormatOf(path) != kAnimationNone) return 1;
  error = "--turntable: \"" + path + "\" is none of " + AnimationExtensions();
  return 0;
}

int ParseFrameCount(const std::string& text, int& frames, std::string& error) {
  if (ParseWholeNumber(text, 1, kTurntableMaxFrames, frames)) return 1;
  error =
      "--frames: \"" + text + "\" is not a number of frames from 1 to " + std::to_string(kTurntableMaxFrames);
  return 0;
}

int ParseTurntableSeconds(const std::string& text, double& seconds, std::string& error) {
  // Only digits and points reach atof, so "5x", "-1" and "1e3" end at 0 and are refused; "1.2.3"
  // passes this filter and is read as 1.2.
  const bool digits = !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
  seconds = digits ? std::atof(text.c_str()) : 0;
  if (seconds > 0 && seconds <= kTurntableMaxSeconds) return 1;
  error = "--seconds: \"" + text + "\" is not a length in seconds, above 0 and at most " +
          std::to_string((int)kTurntableMaxSeconds);
  return 0;
}
