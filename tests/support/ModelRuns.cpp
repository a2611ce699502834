/*
 * Runs the project's built programs as shell commands and turns what they print and write into
 * test data. Every run goes through RunCommand, which calls RunOnce and repeats it once when only
 * the sanitizer's leak check crashed. RunOnce quotes each argument, captures stdout and stderr in
 * temporary files and reports the exit status. Viewer and thumbnail runs get the WithoutDisplay
 * prefix, while converter runs have none. The folder helpers convert a mesh into FOLDER, and the
 * drawing helpers have the viewer or thumbnailer write a PNG that ReadPng loads back.
 */
#include "ModelRuns.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "TestSupport.h"

namespace {

// A picture takes about a second; this only stops a hang.
const int kRunSeconds = 60;

// Wraps s in single quotes for the shell, each quote inside becoming '\''; for example it's
// becomes 'it'\''s', so spaces and shell characters reach the program unchanged.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

SProgramRun RunOnce(const std::string& program, const std::vector<std::string>& args,
                    const std::string& prefix) {
  // The output files are named by this process's id, then read back and removed before returning,
  // so runs made one after another reuse the same two names.
  const std::string stem = "/tmp/vantrel-model-run." + std::to_string(getpid());
  std::string cmd = prefix + Quote(program);
  for (const std::string& a : args) cmd += " " + Quote(a);
  // Stdin is /dev/null, so a program that reads input gets end of file at once instead of waiting.
  cmd += " >" + stem + ".out 2>" + stem + ".err </dev/null";
  const int raw = std::system(cmd.c_str());
  SProgramRun run;
  // A run ended by a signal has no exit code and reports -1; a run under the timeout prefix exits
  // through timeout, and its status is what is seen here.
  run.iStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.sOut = ReadFileBytes(stem + ".out");
  run.sErr = ReadFileBytes(stem + ".err");
  std::remove((stem + ".out").c_str());
  std::remove((stem + ".err").c_str());
  return run;
}

// In the sanitizer build the leak check at a program's exit now and then
// dies of its own tracer thread's crash after the program did its work (as
// scripts/run-sanitized-tests says of the test programs themselves): such a
// run, with no sanitizer report and no other fault, is made once more and
// the second run decides.
bool LeakCheckAloneCrashed(const SProgramRun& run) {
  // All checks are on stderr text: a failing status with both the tracer's and the leak checker's
  // fatal messages, and none of the address, leak or undefined-behaviour reports.
  const auto has = [&run](const char* text) { return run.sErr.find(text) != std::string::npos; };
  return run.iStatus != 0 && has("Tracer caught signal") &&
         has("LeakSanitizer has encountered a fatal error") && !has("ERROR: AddressSanitizer") &&
         !has("ERROR: LeakSanitizer: detected") && !has("runtime error:");
}

SProgramRun RunCommand(const std::string& program, const std::vector<std::string>& args,
                       const std::string& prefix) {
  const SProgramRun run = RunOnce(program, args, prefix);
  // There is at most one repeat: the second run is returned as it is, even if it crashed the same
  // way.
  return LeakCheckAloneCrashed(run) ? RunOnce(program, args, prefix) : run;
}

// No display at all, and a time limit against hangs. SDL_VIDEODRIVER too:
// the SDL library linked into the tests sets it to x11 as it loads, and the
// viewer would take that as the user's choice.
std::string WithoutDisplay() {
  // timeout sends its terminate signal after kRunSeconds and a kill 5 seconds later; the trailing
  // space lets the quoted program name follow directly.
  return "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout -k 5 " + std::to_string(kRunSeconds) +
         " ";
}

}  // namespace

SProgramRun RunViewerWithoutDisplay(const std::vector<std::string>& args) {
  return RunCommand(VANTREL_VIEWER_BIN, args, WithoutDisplay());
}

bool MakeModelFolder(const std::string& kind, const std::string& folder, std::string& error) {
  SMesh mesh;
  if (!FixtureMesh(kind, mesh)) {
    error = "no fixture " + kind;
    return false;
  }
  return MakeMeshFolder(mesh, kind, folder, error);
}

bool MakeMeshFolder(const SMesh& mesh, const std::string& name, const std::string& folder,
                    std::string& error) {
  const std::string obj = name + ".obj";
  // The OBJ goes in the working folder, beside FOLDER rather than inside it.
  if (!WriteFixtureObj(mesh, obj, error)) return false;
  // The result is ignored, so a FOLDER left by an earlier run is reused.
  mkdir(folder.c_str(), 0755);
  const SProgramRun run =
      RunCommand(VANTREL_CONVERT_BIN, {"--flat", folder + "/tex2.bmp", obj, folder + "/World.obj"}, "");
  if (run.iStatus != 0) {
    error = "vantrel-convert " + obj + " failed: " + run.sErr;
    return false;
  }
  return true;
}

SProgramRun RunConverter(const std::vector<std::string>& args) {
  return RunCommand(VANTREL_CONVERT_BIN, args, "");
}

SProgramRun ConvertWithLooks(const std::string& model, const std::string& folder) {
  mkdir(folder.c_str(), 0755);
  return RunConverter({"--materials", folder + "/tex2.bmp", model, folder + "/World.obj"});
}

SProgramRun DrawModelRun(const std::string& folder, int width, int height, bool ground, SPicture& picture) {
  // Unlike DrawModel's, this file name holds neither the size nor the ground choice, so later
  // calls for the same folder write over it.
  const std::string file = folder + "-looks.png";
  std::vector<std::string> args = {"--model",      folder,
                                   "--size",       std::to_string(width) + "x" + std::to_string(height),
                                   "--screenshot", file};
  if (!ground) args.push_back("--no-ground");
  SProgramRun run = RunViewerWithoutDisplay(args);
  std::string error;
  // The PNG is read only after a zero status; a failed read leaves iStatus at 0 and shows only in
  // the text added to sErr.
  if (run.iStatus == 0 && !ReadPng(file, picture, error)) run.sErr += "the picture cannot be read: " + error;
  return run;
}

SProgramRun ThumbnailRun(const std::string& model, int size, SPicture& picture) {
  const std::string file = model + "-thumbnail.png";
  SProgramRun run =
      RunCommand(VANTREL_THUMBNAIL_BIN, {"-s", std::to_string(size), model, file}, WithoutDisplay());
  std::string error;
  if (run.iStatus == 0 && !ReadPng(file, picture, error)) run.sErr += "the picture cannot be read: " + error;
  return run;
}

bool DrawModel(const std::string& folder, int width, int height, bool ground, SPicture& picture,
               std::string& error) {
  // The name holds the size and the ground choice: folder car at 320 x 240 without ground gives
  // car-320x240-no-ground.png, so pictures of one folder at other settings are kept apart.
  const std::string file = folder + "-" + std::to_string(width) + "x" + std::to_string(height) +
                           (ground ? "" : "-no-ground") + ".png";
  std::vector<std::string> args = {"--model",      folder,
                                   "--size",       std::to_string(width) + "x" + std::to_string(height),
                                   "--screenshot", file};
  if (!ground) args.push_back("--no-ground");
  const SProgramRun run = RunViewerWithoutDisplay(args);
  if (run.iStatus != 0) {
    error = "vantrel exited with status " + std::to_string(run.iStatus) + ": " + run.sErr;
    return false;
  }
  return ReadPng(file, picture, error);
}

void WritePng(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& at) {
  std::vector<unsigned char> rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = at(x, y);
      // Each pixel's 32 bits are split high byte first; for example 0xFF8000FF gives red 255,
      // green 128, blue 0 and alpha 255. Rows go top to bottom with a stride of w * 4 bytes.
      rgba.insert(rgba.end(), {(unsigned char)(c >> 24), (unsigned char)(c >> 16), (unsigned char)(c >> 8),
                               (unsigned char)c});
    }
  // ASSERT_TRUE in this void helper ends only this function on failure; the test goes on unless
  // the caller checks for a fatal failure.
  ASSERT_TRUE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4)) << path;
}
