// vantrel-convert run as a user runs it: conversion, --info, --help, and what
// it says and leaves behind when something is wrong.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "ConvertFixtures.h"

namespace {

using namespace convert_test;

// Collects a folder's entry names, without "." and "..", into a sorted set, so that two listings
// compare equal whatever order readdir returns them in. A folder that cannot be opened gives an
// empty set. The failure test compares the listing before and after a run, so any file a run
// leaves behind shows up.
std::set<std::string> FolderEntries(const std::string& path) {
  std::set<std::string> names;
  DIR* d = opendir(path.c_str());
  if (!d) return names;
  // readdir returns null after the last entry, and that ends the loop.
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.insert(n);
  }
  closedir(d);
  return names;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Converts a box and then reads the result back with --info. The box spans (-1,2,-3) to (4,5,6),
// so its min and max reach the file unchanged.
TEST(ConvertCli, ConvertsAModelThatInfoThenDescribes) {
  ScratchDir dir;
  dir.Write("box.obj", BoxAsObj(Box({-1, 2, -3}, {4, 5, 6})));
  SRun convert = RunConvertTool({"box.obj", "World.obj"});
  ASSERT_EQ(convert.status, 0) << convert.err;
  EXPECT_EQ(convert.err, "");
  EXPECT_TRUE(Contains(convert.out, "8 vertices, 12 triangles")) << convert.out;

  SRun info = RunConvertTool({"--info", "World.obj"});
  ASSERT_EQ(info.status, 0) << info.err;
  // The 396 bytes are the vertex count (4), 8 vertices of 3 floats (96), the triangle count (4),
  // 36 indices (144), the texture-vertex count (4) and 12 texture triangles (144). The texture
  // triangles are there even with no UVs, as in the writer test.
  EXPECT_EQ(info.out,
            "file: World.obj\n"
            "file size: 396 bytes\n"
            "vertices: 8\n"
            "triangles: 12\n"
            "indices: 36\n"
            "texture vertices: 0\n"
            "bounding box: min (-1, 2, -3) max (4, 5, 6)\n"
            "degenerate triangles: 0\n");
  EXPECT_EQ(info.err, "");
}

// Scale is applied before translate. The box (0,0,0)-(2,1,1) halves to (0,0,0)-(1,0.5,0.5), and
// the shift (1,-2,3.5) then gives min (1,-2,3.5) and max (2,-1.5,4).
TEST(ConvertCli, PlacementOptionsReachTheFile) {
  ScratchDir dir;
  dir.Write("box.obj", BoxAsObj(Box({0, 0, 0}, {2, 1, 1})));
  SRun convert = RunConvertTool({"--scale", "0.5", "--translate", "1", "-2", "3.5", "box.obj", "out.obj"});
  ASSERT_EQ(convert.status, 0) << convert.err;
  SRun info = RunConvertTool({"--info", "out.obj"});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_TRUE(Contains(info.out, "bounding box: min (1, -2, 3.5) max (2, -1.5, 4)\n")) << info.out;
}

// The second triangle repeats vertex 0. The third joins vertices 0, 1 and 3, that is (0,0,0),
// (1,0,0) and (2,0,0), which lie on one line. Both count as degenerate, and the two UV floats make
// one texture vertex.
TEST(ConvertCli, InfoCountsDegenerateTrianglesAndIgnoredBytes) {
  ScratchDir dir;
  // A proper triangle, one with a repeated corner and one whose corners lie on a line.
  std::vector<unsigned char> bytes =
      MakeWorld({0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0}, {0, 1, 2, 0, 0, 1, 0, 1, 3}, {0.5f, 0.5f});
  // The size of the valid world is taken before the 5 extra bytes are added. The report must give
  // the full size and also say that exactly those 5 bytes are not read.
  const size_t used = bytes.size();
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
  dir.Write("World.obj", bytes);
  SRun info = RunConvertTool({"--info", "World.obj"});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_TRUE(
      Contains(info.out, "file size: " + std::to_string(used + 5) + " bytes (the last 5 are not read)\n"))
      << info.out;
  EXPECT_TRUE(Contains(info.out, "texture vertices: 1\n")) << info.out;
  EXPECT_TRUE(Contains(info.out, "degenerate triangles: 2\n")) << info.out;
}

// One malformed world file: a label for failure messages, the file's bytes, and a fragment that
// the error line must contain.
struct SRefusedWorld {
  const char* name;
  std::vector<unsigned char> bytes;
  const char* reason;
};

TEST(ConvertCli, InfoRefusesInvalidWorldFilesNamingFileAndReason) {
  std::vector<unsigned char> shortVertices;
  AppendU32(shortVertices, 5);  // five vertices announced, none there
  std::vector<unsigned char> negative;
  // The all-ones count is read as signed, so the reason quotes it as -1.
  AppendU32(negative, 0xffffffffu);
  const SRefusedWorld cases[] = {
      {"empty", {}, "vertex count is cut short"},
      {"vertices missing", shortVertices, "vertex section is cut short"},
      {"negative count", negative, "is negative (-1)"},
      {"index out of range", MakeWorld({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 3}), "names vertex 3"},
  };
  for (const SRefusedWorld& c : cases) {
    ScratchDir dir;
    dir.Write("bad.obj", c.bytes);
    SRun info = RunConvertTool({"--info", "bad.obj"});
    // Unreadable world files end with status 1 and print nothing on stdout.
    EXPECT_EQ(info.status, 1) << c.name;
    EXPECT_EQ(info.out, "") << c.name;
    // rfind with position 0 tests that the text starts with the prefix. The error begins with the
    // tool's name and then the file.
    EXPECT_EQ(info.err.rfind("vantrel-convert: bad.obj: ", 0), 0u) << c.name << ": " << info.err;
    EXPECT_TRUE(Contains(info.err, c.reason)) << c.name << ": " << info.err;
  }
}

// One failing run: the files to create first, the arguments, the status expected and a fragment of
// the message.
struct SBadInput {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // written before the run
  std::vector<std::string> args;
  // In the cases below, 1 means the files or their contents are at fault, and 2 means the command
  // line is.
  int status;
  const char* message;  // part of the one line on stderr
};

// A World.obj that was there before, and every input, must survive every
// failed run untouched, and no temporary file may be left beside them.
TEST(ConvertCli, BadInputsGiveAClearMessageAndLeaveNothingBehind) {
  // The world bytes are stored as scene.obj, so the converter must recognise a world file that it
  // is given as a model.
  const std::string box = BoxAsObj(Box({0, 0, 0}, {1, 1, 1}));
  const std::vector<unsigned char> world = MakeWorld({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
  // "options after --" passes three names once --fit is taken as a file, so it also ends with
  // "needs two files". A descriptor of -1 is refused with the same wording as a closed one.
  const SBadInput cases[] = {
      {"missing model", {}, {"missing.obj", "World.obj"}, 1, "missing.obj: No such file or directory"},
      {"unknown format",
       {{"model.qqq", box}},
       {"model.qqq", "World.obj"},
       1,
       "model.qqq: unknown model format \".qqq\""},
      {"no extension", {{"model", box}}, {"model", "World.obj"}, 1, "model: no file extension"},
      {"zero bytes", {{"empty.obj", ""}}, {"empty.obj", "World.obj"}, 1, "empty.obj: the file is empty"},
      {"no triangles",
       {{"points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\n"}},
       {"points.obj", "World.obj"},
       1,
       "points.obj: the model has no triangles"},
      {"broken STL",
       {{"broken.stl", "not an STL file at all"}},
       {"broken.stl", "World.obj"},
       1,
       "broken.stl: cannot read the model"},
      {"output folder missing",
       {{"box.obj", box}},
       {"box.obj", "nowhere/World.obj"},
       1,
       "nowhere/World.obj: cannot create the output file"},
      {"output is a folder",
       {{"box.obj", box}, {"taken/keep", "x"}},
       {"box.obj", "taken"},
       1,
       "taken: is a folder, not a regular file"},
      {"fit without extent",
       {{"flat.obj", "v 1 1 1\nv 1 1 1\nv 1 1 1\nf 1 2 3\n"}},
       {"--fit", "flat.obj", "World.obj"},
       1,
       "flat.obj: --fit needs a model with some extent"},
      {"missing image",
       {},
       {"--texture", "photo.png", "World.obj"},
       1,
       "photo.png: No such file or directory"},
      {"not an image",
       {{"photo.png", box}},
       {"--texture", "photo.png", "World.obj"},
       1,
       "photo.png: cannot read the image"},
      {"world file as model",
       {{"scene.obj", std::string(world.begin(), world.end())}},
       {"scene.obj", "World.obj"},
       1,
       "scene.obj: is already a world file for the viewer"},
      {"output is the model",
       {{"box.obj", box}},
       {"box.obj", "./box.obj"},
       1,
       "./box.obj: is the model (box.obj) itself"},
      {"no files", {}, {}, 2, "needs two files"},
      {"one file", {{"box.obj", box}}, {"box.obj"}, 2, "needs two files"},
      {"zero scale",
       {{"box.obj", box}},
       {"--scale", "0", "box.obj", "World.obj"},
       2,
       "--scale must be greater than 0"},
      {"scale not a number",
       {{"box.obj", box}},
       {"--scale", "big", "box.obj", "World.obj"},
       2,
       "\"big\" is not a number"},
      {"translate short",
       {{"box.obj", box}},
       {"box.obj", "World.obj", "--translate", "1", "2"},
       2,
       "--translate needs 3 numbers"},
      {"unknown option", {{"box.obj", box}}, {"--fast", "box.obj", "World.obj"}, 2, "unknown option --fast"},
      {"a name like an option, without --",
       {{"-box.obj", box}},
       {"-box.obj", "World.obj"},
       2,
       "unknown option -box.obj"},
      {"options after --", {{"box.obj", box}}, {"--", "--fit", "box.obj", "World.obj"}, 2, "needs two files"},
      {"placement with info", {}, {"--info", "--fit", "World.obj"}, 2, "placement options apply only"},
      {"two modes", {}, {"--info", "--texture", "a.png", "World.obj"}, 2, "cannot be combined"},
      {"timings with info",
       {},
       {"--info", "--timings", "World.obj"},
       2,
       "--timings and --progress-fd apply only"},
      {"progress to a closed descriptor",
       {{"box.obj", box}},
       {"--progress-fd", "97", "box.obj", "World.obj"},
       2,
       "\"97\" is not an open file descriptor"},
      {"progress to no number",
       {{"box.obj", box}},
       {"--progress-fd", "-1", "box.obj", "World.obj"},
       2,
       "\"-1\" is not an open file descriptor"},
  };
  // Each case runs in a fresh scratch folder, so files from one case cannot reach another.
  for (const SBadInput& c : cases) {
    ScratchDir dir;
    for (const auto& f : c.files) {
      // A name with a slash gets its first folder made before the write. That is how "taken"
      // becomes a folder for the "output is a folder" case.
      if (f.first.find('/') != std::string::npos) mkdir(f.first.substr(0, f.first.find('/')).c_str(), 0755);
      dir.Write(f.first, f.second);
    }
    // Every case starts with an existing World.obj, and the run must leave it as it was.
    dir.Write("World.obj", "previous");
    // The listing is taken after all setup. Anything the run creates or deletes then makes the
    // final comparison fail.
    const std::set<std::string> before = FolderEntries(".");
    SRun run = RunConvertTool(c.args);
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.err.rfind("vantrel-convert: ", 0), 0u) << c.name << ": " << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << c.name << ": " << run.err;
    EXPECT_EQ(dir.Read("World.obj"), "previous") << c.name;
    for (const auto& f : c.files) EXPECT_EQ(dir.Read(f.first), f.second) << c.name << ": " << f.first;
    EXPECT_EQ(FolderEntries("."), before) << c.name;
  }
}

// The lines of `text` that start with `prefix`, split into words.
std::vector<std::vector<std::string>> WordsOfLines(const std::string& text, const std::string& prefix) {
  // rfind(prefix, 0) is 0 exactly when the line starts with prefix. An empty prefix therefore
  // keeps every line, which is how the timings test reads all of stderr.
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::istringstream words(line);
    lines.emplace_back();
    for (std::string w; words >> w;) lines.back().push_back(w);
  }
  return lines;
}

// The whole string must parse as a non-negative number, so "12.5" passes and "-1" or "12ms" fail.
// The empty test is needed because strtod leaves end at the start of an empty string, where *end
// is already '\0'.
bool IsNumber(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && v >= 0;
}

// --timings: a line per stage, the importer's first, each with a number of
// milliseconds, then the total and both processes' peak memory; nothing
// without it. --progress-fd: each stage from 0 to 100 on that descriptor,
// the import's first, "done" last; nothing without it.
TEST(ConvertCli, TimingsAndProgressReportEveryStage) {
  // The box is stored as ASCII PLY, so the stage list below is the PLY reader's.
  ScratchDir dir;
  dir.Write("box.ply", BoxAsAsciiPly(Box({0, 0, 0}, {1, 2, 3})));
  SRun plain = RunConvertTool({"--materials", "tex2.bmp", "box.ply", "World.obj"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  // Without --timings or --progress-fd, stdout has no progress lines and stderr stays empty.
  EXPECT_TRUE(WordsOfLines(plain.out, "import ").empty()) << plain.out;

  SRun timed = RunConvertTool({"--timings", "--materials", "tex2.bmp", "box.ply", "World.obj"});
  ASSERT_EQ(timed.status, 0) << timed.err;
  std::vector<std::string> stages;
  // Each stderr line must be four words: "timing: STAGE N ms" or "memory: PROCESS N MB". Any other
  // line fails the size check.
  for (const auto& w : WordsOfLines(timed.err, "")) {
    ASSERT_EQ(w.size(), 4u) << timed.err;
    if (w[0] == "memory:") {
      EXPECT_TRUE((w[1] == "converter" || w[1] == "importer") && IsNumber(w[2]) && w[3] == "MB") << timed.err;
      continue;
    }
    EXPECT_EQ(w[0], "timing:") << timed.err;
    EXPECT_TRUE(IsNumber(w[2]) && w[3] == "ms") << timed.err;
    stages.push_back(w[1]);
  }
  // The PLY reader reads its file as it parses it: no "read" stage of its own.
  const std::vector<std::string> expected = {"start", "parse",   "weld",       "send",   "check",
                                             "up",    "place",   "degenerate", "bounds", "share",
                                             "write", "texture", "looks",      "total"};
  EXPECT_EQ(stages, expected) << timed.err;
  // Exactly two memory lines: one for the converter and one for the importer.
  EXPECT_EQ(WordsOfLines(timed.err, "memory:").size(), 2u) << timed.err;

  // Descriptor 1 is stdout, so progress lines mix with the conversion's own output there. The loop
  // below picks them out by their numeric second word.
  SRun progress = RunConvertTool({"--progress-fd", "1", "--materials", "tex2.bmp", "box.ply", "World.obj"});
  ASSERT_EQ(progress.status, 0) << progress.err;
  EXPECT_EQ(progress.err, "");
  std::vector<std::string> started, ended;
  for (const auto& w : WordsOfLines(progress.out, "")) {
    if (w.size() < 3 || !IsNumber(w[1])) continue;  // the conversion's own lines
    // A progress line is "STAGE PERCENT TEXT". Collecting the names at 0 and at 100 gives the
    // order in which stages started and finished.
    if (w[1] == "0") started.push_back(w[0]);
    if (w[1] == "100") ended.push_back(w[0]);
  }
  const std::vector<std::string> parentStages = {"import", "up",    "place",   "degenerate", "bounds",
                                                 "share",  "write", "texture", "looks"};
  EXPECT_EQ(started, parentStages) << progress.out;
  std::vector<std::string> done = parentStages;
  done.push_back("done");
  // Every stage reaches 100, and "done" is the final line to reach 100.
  EXPECT_EQ(ended, done) << progress.out;
  EXPECT_NE(progress.out.find("import 0 reading the model\n"), std::string::npos) << progress.out;
}

// After "--" every argument is a file, so a name starting with "-" is read
// as one in each mode that takes files.
TEST(ConvertCli, DoubleDashMakesTheRestFiles) {
  ScratchDir dir;
  dir.Write("-box.obj", BoxAsObj(Box({0, 0, 0}, {1, 1, 1})));
  // --up z comes before "--" and is still read as an option. Only the names after it are files,
  // even though they start with "-".
  SRun convert = RunConvertTool({"--up", "z", "--", "-box.obj", "-world.obj"});
  ASSERT_EQ(convert.status, 0) << convert.err;
  // --info also honours "--", and it reads the file just written under the dashed name.
  SRun info = RunConvertTool({"--info", "--", "-world.obj"});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_TRUE(Contains(info.out, "triangles: 12\n")) << info.out;
}

// The help must name the usage line, the placement and mode options, and the model formats.
TEST(ConvertCli, HelpDescribesEveryModeAndTheFormats) {
  SRun help = RunConvertTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* part : {"Usage:", "--fit", "--scale S", "--translate X Y Z", "--flip-winding", "--texture",
                           "--info", "*.gltf", "*.stl", "*.ply", "*.fbx", "*.dae"})
    EXPECT_TRUE(Contains(help.out, part)) << part;
}

// --version wins over whatever else is on the line, as --help does.
TEST(ConvertCli, VersionPrintsTheBuildsVersionAlone) {
  // --version appears alone, with a mode, and between two file names. Each time the output is only
  // the name and the build's VANTREL_VERSION.
  const std::vector<std::vector<std::string>> lines = {
      {"--version"}, {"--version", "--info"}, {"model.obj", "--version", "out.obj"}};
  for (const std::vector<std::string>& args : lines) {
    SRun run = RunConvertTool(args);
    // The argument count labels each case, since the three lines have 1, 2 and 3 arguments.
    EXPECT_EQ(run.status, 0) << args.size();
    EXPECT_EQ(run.err, "") << args.size();
    EXPECT_EQ(run.out, std::string("vantrel-convert ") + VANTREL_VERSION + "\n") << args.size();
  }
}

}  // namespace
