// The scene's files read on a thread of their own while the window opens:
// the start-up prints the same bytes and draws the same picture as reading
// them on the OpenGL thread, for good scenes and for every kind of bad file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "PassTestSupport.h"
#include "ScenePreload.h"

using namespace passtest;

namespace {

struct SStart {
  std::string sOutput;
  std::vector<unsigned char> sWindow;
  int iObjects;
};

// Builds a renderer from the files in the working folder, read by the
// preload or by the loader itself, and draws its first frame.
SStart Start(bool preload) {
  if (preload) StartScenePreload();
  SStart start;
  KeptPtr<TestGl> gl = MakeRenderer(&start.sOutput);
  start.iObjects = gl->iGraphicObjectCount;
  start.sOutput += CaptureOutput([&] { gl->Draw(); });
  start.sWindow = ReadWindowPixels();
  return start;
}

struct SSceneCase {
  const char* name;
  std::function<void(const ScratchDir&)> spoil;  // what is wrong with the sample scene
  bool loads;
};

class StartOverlap : public testing::TestWithParam<SSceneCase> {};

TEST_P(StartOverlap, PrintsAndDrawsWhatTheSequentialStartDoes) {
  ScratchDir dir;
  for (const char* name : {"World.obj", "tex2.bmp", "vshader.sh", "emptyshader.sh", "shader.sh"})
    dir.CopyData(name);
  GetParam().spoil(dir);

  SStart sequential = Start(false);
  SStart overlapped = Start(true);
  EXPECT_EQ(overlapped.sOutput, sequential.sOutput);
  EXPECT_EQ(overlapped.iObjects, sequential.iObjects);
  EXPECT_EQ(overlapped.iObjects, GetParam().loads ? 1 : 0);
  EXPECT_TRUE(overlapped.sWindow == sequential.sWindow) << "the first frames differ";
  // The output holds the load's lines at all: a start that printed nothing
  // would pass the comparison.
  EXPECT_NE(overlapped.sOutput.find("loading objects\n"), std::string::npos);
}

void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

const SSceneCase kCases[] = {
    {"good", [](const ScratchDir&) {}, true},
    {"world_missing", [](const ScratchDir&) { Shell("rm World.obj"); }, false},
    {"world_cut_short", [](const ScratchDir&) { Shell("truncate -s 1000 World.obj"); }, false},
    {"world_empty", [](const ScratchDir&) { Shell(": > World.obj"); }, false},
    {"world_fifo", [](const ScratchDir&) { Shell("rm World.obj && mkfifo World.obj"); }, false},
    {"world_folder", [](const ScratchDir&) { Shell("rm World.obj && mkdir World.obj"); }, false},
    {"world_unreadable", [](const ScratchDir&) { Shell("chmod 000 World.obj"); }, geteuid() == 0},
    {"texture_missing", [](const ScratchDir&) { Shell("rm tex2.bmp"); }, true},
    {"texture_fifo", [](const ScratchDir&) { Shell("rm tex2.bmp && mkfifo tex2.bmp"); }, true},
    {"texture_not_bmp", [](const ScratchDir&) { Shell("head -c 5000 World.obj > tex2.bmp"); }, true},
    {"texture_cut_short", [](const ScratchDir&) { Shell("truncate -s 3000 tex2.bmp"); }, true},
    {"nothing", [](const ScratchDir&) { Shell("rm World.obj tex2.bmp"); }, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, StartOverlap, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SSceneCase>& info) { return info.param.name; });

TEST(StartOverlapDiscard, LeavesTheNextStartToReadForItself) {
  ScratchDir dir;
  for (const char* name : {"World.obj", "tex2.bmp", "vshader.sh", "emptyshader.sh", "shader.sh"})
    dir.CopyData(name);
  StartScenePreload();
  DiscardScenePreload();
  // A scene changed after the discard is the one that loads.
  Shell("rm World.obj");
  SStart start = Start(false);
  EXPECT_EQ(start.iObjects, 0);
  EXPECT_NE(start.sOutput.find("Failed to open file\n"), std::string::npos);
}

}  // namespace
