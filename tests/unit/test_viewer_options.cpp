// The viewer's command line: which mode each one asks for, the options it
// sets, and the one line that explains a wrong one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Config.h"
#include "TestSupport.h"
#include "ViewerOptions.h"

namespace {

// Everything one parse yields: the command chosen, the options filled, the one error line, and
// whatever was printed while parsing.
struct SParse {
  EViewerCommand eCommand;
  SViewerOptions sOptions;
  std::string sError;
  std::string sPrinted;
};

// The program name is put in front as argv[0], and argv ends in a null pointer like main's. The
// pointers point into the strings of `args`, which is not changed after they are taken, so they
// stay valid through the call.
SParse Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "vantrel");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  // kUsageError only stands until ParseViewerOptions returns and overwrites it.
  SParse parse{kUsageError, SViewerOptions(), "", ""};
  // Printed output is captured so the tests can check that only --help and --version print
  // anything.
  parse.sPrinted = CaptureOutput([&] {
    parse.eCommand = ParseViewerOptions((int)args.size(), argv.data(), parse.sOptions, parse.sError);
  });
  return parse;
}

// Names each case in SCOPED_TRACE as it would be typed: {"--model", "car"} gives "vantrel --model
// car".
std::string Joined(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
  return "vantrel " + line;
}

// With no arguments at all, the result is the scene mode and nothing is printed.
TEST(ViewerOptionsTest, NoArgumentsIsSceneMode) {
  const SParse parse = Parse({});
  EXPECT_EQ(parse.eCommand, kSceneMode);
  EXPECT_EQ(parse.sPrinted, "");
}

// Without --size, width and height stay 0, and the ground stays on unless --no-ground is given.
// The trailing fields have defaults, so the earlier cases leave them out. "--" ends the options,
// so "-car" after it is the folder, and a value after --model is taken even when it starts with a
// dash. A size of exactly kModelMaxSize on both sides is accepted.
TEST(ViewerOptionsTest, ModelModeTakesItsOptions) {
  const std::string most = std::to_string(kModelMaxSize);
  const struct {
    std::vector<std::string> vArgs;
    std::string sFolder;
    int iWidth, iHeight;
    std::string sScreenshot;
    bool bGround, bFrameTimes, bVerbose, bTimings;
    bool bTurntable = false;
    std::string sTitle = "";
  } cases[] = {
      {{"--model", "car"}, "car", 0, 0, "", true, false, false, false},
      {{"--size", "640x480", "--model", "car", "--screenshot", "out.png", "--no-ground", "--frame-times",
        "--verbose", "--timings"},
       "car",
       640,
       480,
       "out.png",
       false,
       true,
       true,
       true},
      {{"--timings", "--model", "car"}, "car", 0, 0, "", true, false, false, true},
      {{"--model", "a folder/with spaces", "--size", "1x1"},
       "a folder/with spaces",
       1,
       1,
       "",
       true,
       false,
       false,
       false},
      {{"--model", "car", "--size", most + "x" + most},
       "car",
       kModelMaxSize,
       kModelMaxSize,
       "",
       true,
       false,
       false,
       false},
      {{"--no-ground", "--", "-car"}, "-car", 0, 0, "", false, false, false, false},
      {{"--model", "-car"}, "-car", 0, 0, "", true, false, false, false},
      // Of --screenshot and --turntable the last one names the output and
      // what is made in it: a picture, or an animation.
      {{"--model", "car", "--turntable", "s.webp", "--screenshot", "b.png"},
       "car",
       0,
       0,
       "b.png",
       true,
       false,
       false,
       false,
       false},
      {{"--model", "car", "--screenshot", "b.png", "--turntable", "s.webp"},
       "car",
       0,
       0,
       "s.webp",
       true,
       false,
       false,
       false,
       true},

      // The window's title, a file name with spaces as given.
      {{"--title", "my car.obj", "--model", "car"},
       "car",
       0,
       0,
       "",
       true,
       false,
       false,
       false,
       false,
       "my car.obj"},
  };
  // The mode is asserted first, since the other fields mean nothing without it. An ASSERT leaves
  // the whole test, so the cases after a failing one are not run.
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.vArgs));
    const SParse parse = Parse(c.vArgs);
    ASSERT_EQ(parse.eCommand, kModelMode) << parse.sError;
    EXPECT_EQ(parse.sOptions.sFolder, c.sFolder);
    EXPECT_EQ(parse.sOptions.iWidth, c.iWidth);
    EXPECT_EQ(parse.sOptions.iHeight, c.iHeight);
    EXPECT_EQ(parse.sOptions.sScreenshot, c.sScreenshot);
    EXPECT_EQ(parse.sOptions.bGround, c.bGround);
    EXPECT_EQ(parse.sOptions.bFrameTimes, c.bFrameTimes);
    EXPECT_EQ(parse.sOptions.bVerbose, c.bVerbose);
    EXPECT_EQ(parse.sOptions.bTimings, c.bTimings);
    EXPECT_EQ(parse.sOptions.bTurntable, c.bTurntable);
    EXPECT_EQ(parse.sOptions.sTitle, c.sTitle);
    EXPECT_EQ(parse.sPrinted, "");
  }
}

// --model-fd: the folder comes later, on a descriptor; a screenshot's options
// stand as with --model.
// vantrel-view's conversion options, kept as given for the models converted
// later in the window (vantrel-view --print-scene takes them as they are).
TEST(ViewerOptionsTest, ConversionOptionsAreKeptAsGiven) {
  // Without conversion options the list stays empty. Given ones are kept in order with their
  // values, even "-x" after --front and "a b.png" with its space. "-x" standing alone is refused
  // as an unknown option.
  const SParse none = Parse({"--model", "car"});
  ASSERT_EQ(none.eCommand, kModelMode) << none.sError;
  EXPECT_TRUE(none.sOptions.vConvertOptions.empty());
  const std::vector<std::string> given = {"--up", "z", "--flat", "--texture", "a b.png", "--front", "-x"};
  std::vector<std::string> args = {"--model", "car"};
  args.insert(args.end(), given.begin(), given.end());
  const SParse parse = Parse(args);
  ASSERT_EQ(parse.eCommand, kModelMode) << parse.sError;
  EXPECT_EQ(parse.sOptions.vConvertOptions, given);
}

// The descriptor may come anywhere among the options, and 0 is accepted. The folder name stays
// empty, since the folder comes later on the descriptor.
TEST(ViewerOptionsTest, TheFolderCanComeOnADescriptor) {
  const struct {
    std::vector<std::string> vArgs;
    int iFd;
    bool bGround;
  } cases[] = {
      {{"--model-fd", "5", "--screenshot", "a.png"}, 5, true},
      {{"--screenshot", "a.png", "--no-ground", "--model-fd", "0"}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.vArgs));
    const SParse parse = Parse(c.vArgs);
    ASSERT_EQ(parse.eCommand, kModelMode) << parse.sError;
    EXPECT_EQ(parse.sOptions.iFolderFd, c.iFd);
    EXPECT_EQ(parse.sOptions.sFolder, "");
    EXPECT_EQ(parse.sOptions.sScreenshot, "a.png");
    EXPECT_EQ(parse.sOptions.bGround, c.bGround);
  }
  // Without --model-fd, iFolderFd is -1.
  EXPECT_EQ(Parse({"--model", "car"}).sOptions.iFolderFd, -1);
}

// --screenshot-list: the pictures and their folders all come on the socket.
TEST(ViewerOptionsTest, PicturesCanComeAsAList) {
  // --size and --no-ground still apply to a list. The folder descriptor stays -1 and the folder
  // name empty, because the list brings its own folders.
  const SParse parse = Parse({"--screenshot-list", "7", "--size", "96x72", "--no-ground"});
  ASSERT_EQ(parse.eCommand, kModelMode) << parse.sError;
  EXPECT_EQ(parse.sOptions.iListFd, 7);
  EXPECT_EQ(parse.sOptions.iFolderFd, -1);
  EXPECT_EQ(parse.sOptions.sFolder, "");
  EXPECT_EQ(parse.sOptions.iWidth, 96);
  EXPECT_FALSE(parse.sOptions.bGround);
  // Without --screenshot-list, iListFd is -1.
  EXPECT_EQ(Parse({"--model", "car"}).sOptions.iListFd, -1);
}

// --help and --version print and stop, wherever they stand.
TEST(ViewerOptionsTest, HelpAndVersionPrint) {
  // The result is kPrinted even after other options. Only the start of the output is compared,
  // through compare(0, n, prefix) == 0.
  const struct {
    std::vector<std::string> vArgs;
    std::string sPrintedStart;
  } cases[] = {
      {{"--help"}, "Usage: vantrel\n"},
      {{"-h"}, "Usage: vantrel\n"},
      {{"--model", "car", "--help"}, "Usage: vantrel\n"},
      {{"--version"}, std::string("vantrel ") + VANTREL_VERSION + "\n"},
      {{"--size", "640x480", "--version"}, std::string("vantrel ") + VANTREL_VERSION + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.vArgs));
    const SParse parse = Parse(c.vArgs);
    EXPECT_EQ(parse.eCommand, kPrinted);
    EXPECT_EQ(parse.sPrinted.compare(0, c.sPrintedStart.size(), c.sPrintedStart), 0) << parse.sPrinted;
  }
  // The help text names the --model FOLDER form.
  EXPECT_NE(Parse({"--help"}).sPrinted.find("--model FOLDER"), std::string::npos);
}

// A wrong command line is refused with one line that says what is wrong.
TEST(ViewerOptionsTest, WrongCommandLinesAreRefusedWithOneLine) {
  // One pixel wider than kModelMaxSize, so the size must be refused.
  const std::string tooWide = std::to_string(kModelMaxSize + 1) + "x10";
  // Any folder counts toward "one folder at a time": one from --model, from --model-fd, from
  // --screenshot-list, or a bare argument after "--". --model-fd is refused without --screenshot.
  // A descriptor must be a non-negative number, and 99999999999 is refused too. --screenshot-list
  // rejects options that name their own output. --frames 0 and 3601 are refused, and --seconds
  // 1e2, 0 and -3 are refused.
  const struct {
    std::vector<std::string> vArgs;
    std::string sSays;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--model", "car", "-x"}, "unknown option -x"},
      {{"--model"}, "--model needs a value"},
      {{"--model", "car", "--size"}, "--size needs a value"},
      {{"--model", "car", "--screenshot"}, "--screenshot needs a value"},
      {{"--model", "car", "--screenshot", ""}, "--screenshot needs a file name"},
      {{"--model", "car", "--turntable", ""}, "--turntable needs a file name"},
      {{"car"}, "unexpected argument 'car'"},
      {{"--model", "car", "bus"}, "one folder at a time"},
      {{"--model", "car", "--model", "bus"}, "one folder at a time"},
      {{"--model", "car", "--", "bus"}, "one folder at a time"},
      {{"--model-fd", "3", "--model", "car", "--screenshot", "a.png"}, "one folder at a time"},
      {{"--model", "car", "--model-fd", "3", "--screenshot", "a.png"}, "one folder at a time"},
      {{"--model-fd", "3", "--screenshot", "a.png", "--", "car"}, "one folder at a time"},
      {{"--model-fd"}, "--model-fd needs a value"},
      {{"--model-fd", "3"}, "--model-fd draws a screenshot: it needs --screenshot FILE.png"},
      {{"--model-fd", "three", "--screenshot", "a.png"}, "--model-fd: 'three' is not a descriptor number"},
      {{"--model-fd", "-1", "--screenshot", "a.png"}, "--model-fd: '-1' is not a descriptor number"},
      {{"--model-fd", "99999999999", "--screenshot", "a.png"}, "is not a descriptor number"},
      {{"--screenshot-list", "3", "--model", "car"}, "one folder at a time"},
      {{"--model-fd", "3", "--screenshot-list", "4"}, "one folder at a time"},
      {{"--screenshot-list", "x"}, "--screenshot-list: 'x' is not a descriptor number"},
      {{"--screenshot-list", "3", "--screenshot", "a.png"}, "names its pictures itself"},
      {{"--screenshot-list", "3", "--turntable", "a.gif"}, "names its pictures itself"},
      {{"--screenshot-list", "3", "--watch", "a.obj"}, "names its pictures itself"},
      {{"--size", "640x480"}, "need --model FOLDER"},
      {{"--no-ground"}, "need --model FOLDER"},
      {{"--"}, "need --model FOLDER"},
      // The turntable's values, checked as vantrel-view checks them.
      {{"--model", "car", "--turntable", "spin.jpg"}, "--turntable: \"spin.jpg\" is none of"},
      {{"--model", "car", "--turntable", "s.webp", "--frames", "5x"}, "--frames: \"5x\" is not a number"},
      {{"--model", "car", "--turntable", "s.webp", "--frames", "0"}, "--frames: \"0\" is not a number"},
      {{"--model", "car", "--turntable", "s.webp", "--frames", "3601"}, "--frames: \"3601\" is not a number"},
      {{"--model", "car", "--turntable", "s.webp", "--seconds", "1e2"}, "--seconds: \"1e2\" is not a length"},
      {{"--model", "car", "--turntable", "s.webp", "--seconds", "0"}, "--seconds: \"0\" is not a length"},
      {{"--model", "car", "--turntable", "s.webp", "--seconds", "-3"}, "--seconds: \"-3\" is not a length"},
  };
  // Every refusal must give kUsageError, an error containing the expected words, with no newline
  // in it, and nothing printed.
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.vArgs));
    const SParse parse = Parse(c.vArgs);
    EXPECT_EQ(parse.eCommand, kUsageError);
    EXPECT_NE(parse.sError.find(c.sSays), std::string::npos) << parse.sError;
    EXPECT_EQ(parse.sError.find('\n'), std::string::npos) << parse.sError;
    EXPECT_EQ(parse.sPrinted, "");
  }
  // The braced list must hold one element type, so tooWide goes in as c_str(), and each value is
  // copied into a std::string. Only WxH with plain decimal digits is accepted: a lowercase x, both
  // sides above zero, no sign, space or exponent, and within kModelMaxSize. The empty string is
  // refused as well.
  for (const std::string size :
       {"0x480", "640x0", "640", "x480", "640x", "640x480x2", "-640x480", "640X480", " 640x480", "640 x480",
        "6.4e2x480", "+640x480", "0x0", tooWide.c_str(), "10x99999999999", "abcxdef", ""}) {
    SCOPED_TRACE("--size '" + size + "'");
    const SParse parse = Parse({"--model", "car", "--size", size});
    EXPECT_EQ(parse.eCommand, kUsageError);
    // The error quotes the value as given, in single quotes.
    EXPECT_NE(parse.sError.find("--size: '" + size + "'"), std::string::npos) << parse.sError;
  }
}

}  // namespace
