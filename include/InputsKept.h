// An output never written over an input: every program checks, before any
// work, that a file it is asked to write is none of the files it reads.
#ifndef VANTREL_INPUTS_KEPT_H
#define VANTREL_INPUTS_KEPT_H

#include <string>
#include <vector>

// A file a program reads or writes, and what it is to the user ("the
// model", "the --texture image", "the scene's World.obj").
struct SNamedFile {
  std::string sPath;
  std::string sWhat;
};

// 1 when writing `output` leaves every file of `inputs` as it is; otherwise
// 0 with `error` "OUTPUT: is WHAT (PATH) itself" (the caller adds what to
// do). The same file is the same device and inode, whatever the names (a
// hard link, a symbolic link followed); where either file is not there yet,
// the same path once its folders are resolved.
int CheckOutputIsNoInput(const std::string& output, const std::vector<SNamedFile>& inputs,
                         std::string& error);

// The files of the scene folder `dir` that model mode reads, as far as
// `output` could be one of them: World.obj, tex2.bmp, Materials.bin, the
// arrays and shadow map kept beside them, and `output` itself where it is a
// PNG of the folder that Materials.bin names as a texture.
std::vector<SNamedFile> SceneFolderInputs(const std::string& dir, const std::string& output);

#endif
