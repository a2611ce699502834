// Model mode run as a user runs it: fixtures converted with the real
// vantrel-convert, pictures drawn by the real vantrel with no display at all.
#ifndef VANTREL_TESTS_MODEL_RUNS_H
#define VANTREL_TESTS_MODEL_RUNS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ModelFixtures.h"
#include "Picture.h"

// What running a program gave.
struct SProgramRun {
  int iStatus = -1;  // the exit status; -1 when it did not exit (a signal)
  std::string sOut;
  std::string sErr;
};

// Runs the built vantrel with `args` in the working folder, with DISPLAY and
// WAYLAND_DISPLAY unset and a time limit against hangs.
SProgramRun RunViewerWithoutDisplay(const std::vector<std::string>& args);

// Runs the built vantrel-convert with `args` in the working folder.
SProgramRun RunConverter(const std::vector<std::string>& args);

// Converts `model` into FOLDER with its looks (`vantrel-convert --materials`),
// making FOLDER; the converter's run, for its status and lines.
SProgramRun ConvertWithLooks(const std::string& model, const std::string& folder);

// `vantrel --model FOLDER --screenshot` at `width` x `height`, the run kept
// (its status and lines) and the picture read back when it exited 0.
SProgramRun DrawModelRun(const std::string& folder, int width, int height, bool ground, SPicture& picture);

// `vantrel-thumbnail -s SIZE MODEL OUT.png` as a file manager runs it (no
// display), the run kept and the picture read back when it exited 0.
SProgramRun ThumbnailRun(const std::string& model, int size, SPicture& picture);

// Writes `mesh` as NAME.obj in the working folder and converts it into
// FOLDER/World.obj and FOLDER/tex2.bmp with `vantrel-convert --flat`,
// making FOLDER. False, with `error`, on failure.
bool MakeMeshFolder(const SMesh& mesh, const std::string& name, const std::string& folder,
                    std::string& error);

// The same for fixture `kind` (FixtureMesh), as KIND.obj.
bool MakeModelFolder(const std::string& kind, const std::string& folder, std::string& error);

// `vantrel --model FOLDER --screenshot` at `width` x `height`, read back.
bool DrawModel(const std::string& folder, int width, int height, bool ground, SPicture& picture,
               std::string& error);

// Writes an image of `w` x `h` pixels, each from `at(x, y)` (y = 0 the top
// row) as RGBA (red in the top byte), as a PNG; a failed write fails the test.
void WritePng(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& at);

#endif
