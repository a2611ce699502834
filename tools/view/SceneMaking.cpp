// Converting a model into a new scene folder: vantrel-convert run on the
// model (and on the --texture image), into the folder --keep names or a
// private one beside a cache entry.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "InputsKept.h"
#include "SceneParts.h"

namespace {

// vantrel-convert's exit status when an output could not be written for
// lack of room or on a read-only file system.
const int kConvertNoRoomStatus = 3;

std::vector<std::string> ConvertArguments(const SViewOptions& o, const std::string& dir) {
  std::vector<std::string> args;
  if (o.bTimings) args.push_back("--timings");
  // The screenshot is written after: a model that uses that file is refused.
  if (!o.sScreenshot.empty()) args.insert(args.end(), {"--also-writes", o.sScreenshot});
  if (!o.sUp.empty()) args.insert(args.end(), {"--up", o.sUp});
  if (!o.sFront.empty()) args.insert(args.end(), {"--front", o.sFront});
  args.insert(args.end(), {o.bFlat ? "--flat" : "--materials", Join(dir, "tex2.bmp")});
  // The files the model uses besides, for the stamp and a window that follows them.
  args.insert(args.end(), {"--used-files", Join(dir, kUsedFilesName)});
  args.insert(args.end(), {"--", o.sInput, Join(dir, "World.obj")});
  return args;
}

// `model`: the model converted, whose progress is shown on a terminal, and
// whose converter's messages and output go to `messages` and `output`.
int RunConverter(const SInstall& install, const std::vector<std::string>& args, const std::string& model = "",
                 FILE* messages = stderr, FILE* output = stdout) {
  SChild converter;
  converter.sProgram = install.sConverter;
  converter.vArgs = args;
  return model.empty() ? RunChild(converter) : RunConverterWithProgress(converter, model, messages, output);
}

// The --texture image made into DIR/tex2.bmp. With --print-scene its report
// is left out, as the model's is: standard output is the scene's path alone.
int ConvertTexture(const SInstall& install, const SViewOptions& o, const std::string& dir) {
  SChild converter;
  converter.sProgram = install.sConverter;
  converter.vArgs = {"--texture", "--", o.sTexture, Join(dir, "tex2.bmp")};
  converter.iStdout = o.bPrintScene ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  const int status = RunChild(converter);
  if (converter.iStdout >= 0) close(converter.iStdout);
  return status;
}

std::string WithoutPrefix(const std::string& line, const std::string& prefix) {
  return line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : line;
}

// The reason the converter gave last in `said` (read from its start), its
// own name and the model's taken off: "the model has no triangles".
std::string ConverterReason(FILE* said, const std::string& model, int status) {
  std::rewind(said);
  std::string last;
  char line[4096];
  while (std::fgets(line, sizeof line, said)) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty()) last = text;
  }
  last = WithoutPrefix(WithoutPrefix(last, "vantrel-convert: "), model + ": ");
  return last.empty() ? "the conversion failed (vantrel-convert's exit status " + std::to_string(status) + ")"
                      : last;
}

// What the converter wrote in `kept` goes on to `to`, each line after
// `prefix`: a warning of a model that converted, and its report (its up
// axis, its counts), named by the model among several.
void PassOn(FILE* kept, FILE* to, const std::string& prefix) {
  std::rewind(kept);
  char line[4096];
  bool lineStart = true;
  while (std::fgets(line, sizeof line, kept)) {
    if (lineStart) std::fputs(prefix.c_str(), to);
    std::fputs(line, to);
    lineStart = std::strchr(line, '\n') != nullptr;
  }
  if (!lineStart) std::fputc('\n', to);
  std::fflush(to);
}

}  // namespace

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

int MakeFolders(const std::string& path, std::string& error) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      error = part + ": cannot make the folder: " + std::strerror(errno);
      return 0;
    }
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = path + ": is not a folder";
    return 0;
  }
  return 1;
}

int CheckInputsOutsideScene(const SViewOptions& o, const std::string& dir, std::string& error) {
  std::vector<std::string> names = LooksNames(dir);
  names.insert(names.end(), std::begin(kSceneFiles), std::end(kSceneFiles));
  names.push_back(kStampFile);
  for (const std::string& name : names)
    if (!CheckOutputIsNoInput(dir + "/" + name,
                              {{o.sInput, "the model"}, {o.sTexture, "the --texture image"}}, error)) {
      error += ", which the scene made in " + dir + " would replace; give --keep another folder";
      return 0;
    }
  return 1;
}

int MakeScene(const SInstall& install, const SViewOptions& o, const std::string& dir,
              const std::string& shownDir, bool& noRoom, std::string& error) {
  // One of several models: its converter's messages are kept, to be said
  // in one line when it fails, and its report is named by the model.
  FILE* said = o.bEachModel ? std::tmpfile() : nullptr;
  FILE* report = said ? std::tmpfile() : nullptr;
  if (!report)
    std::fprintf(stderr, "%s: converting %s into %s\n", kProgramName, o.sInput.c_str(), shownDir.c_str());
  int status = report ? RunConverter(install, ConvertArguments(o, dir), o.sInput, said, report)
                      : RunConverter(install, ConvertArguments(o, dir), o.sInput);
  noRoom = status == kConvertNoRoomStatus;
  // With --print-scene standard output is the scene's path alone.
  if (report && !o.bPrintScene) PassOn(report, stdout, o.sInput + ": ");
  if (status != 0)
    error = o.sInput + ": " +
            (report ? ConverterReason(said, o.sInput, status)
                    : "the conversion failed (vantrel-convert said why above)");
  else if (report)
    PassOn(said, stderr, "");
  for (FILE* kept : {said, report})
    if (kept) std::fclose(kept);
  if (status != 0) return 0;
  if (o.sTexture.empty()) return 1;
  status = ConvertTexture(install, o, dir);
  noRoom = status == kConvertNoRoomStatus;
  if (status != 0) {
    error = o.sTexture + ": the texture conversion failed (vantrel-convert said why above)";
    return 0;
  }
  return 1;
}
