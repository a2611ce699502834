// The turntable's option values, checked alike by vantrel and vantrel-view.
// Each returns 1 for a good value, otherwise 0 with `error` naming the
// option and the value: `--frames: "5x" is not a number of frames from 1
// to 1000`.
#ifndef VANTREL_TURNTABLE_VALUES_H
#define VANTREL_TURNTABLE_VALUES_H

#include <string>

// An animation file whose extension names a format AnimationFormatOf knows.
int CheckTurntableFile(const std::string& path, std::string& error);

// A whole number of frames, 1 to kTurntableMaxFrames.
int ParseFrameCount(const std::string& text, int& frames, std::string& error);

// A length in seconds (digits and a point), above 0 and at most
// kTurntableMaxSeconds.
int ParseTurntableSeconds(const std::string& text, double& seconds, std::string& error);

#endif
