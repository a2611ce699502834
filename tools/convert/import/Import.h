// The import: a model read in a confined child process (our own readers or
// the Assimp library) and handed back as an SWorldMesh,.
//
// Every function returns 1 on success and 0 on failure, with `error` set to
// one line (no newline) saying what went wrong.
#ifndef VANTREL_IMPORT_H
#define VANTREL_IMPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "FileAccess.h"
#include "InputsKept.h"
#include "WorldMesh.h"

// Limits of the importing process; zero means the default for the model's
// size (ImportLimits).
struct SImportOptions {
  uint64_t qwMaxBytes = 0;   // address space the import may take
  unsigned uMaxSeconds = 0;  // time it may take, on the clock and on the processor
  bool bVerbose = false;     // let the importing library's own messages through to stderr
};

struct SImportLimits {
  uint64_t qwMaxBytes;
  unsigned uMaxSeconds;
};
SImportLimits ImportLimits(uint64_t modelBytes, const SImportOptions& options);

// Reads any model the Assimp library reads, flattens its node hierarchy into
// world space, triangulates and joins identical vertices. Every mesh of the
// model goes into `mesh`; the texture coordinates come from UV channel 0.
// The library runs in a child process under the limits, and may open only
// regular files in the model's folder and below; what it hands back is
// checked with CheckMesh. `notes` gets a line per file reference refused.
int ImportModel(const std::string& path, const SImportOptions& options, SWorldMesh& mesh,
                std::vector<std::string>& notes, std::string& error);
int ImportModel(const std::string& path, SWorldMesh& mesh, std::string& error);

// The files the run writes once the model is read: the converter's outputs
// and those its caller names (--also-writes), and `looksFolder`, where it
// writes texture-N.png files (empty: none). A model that uses one of them
// (its MTL, a texture, a glTF's buffer) is refused with a line naming both,
// that file left unread: the output would write over it. Set before
// ImportModel, whose child inherits them.
void SetRunOutputs(const std::vector<SNamedFile>& outputs, const std::string& looksFolder);

// The checks before an import: a non-empty regular file of a known format
// that is not a world file already. `size` is its size in bytes.
int CheckModelFile(const std::string& path, uint64_t& size, std::string& error);

// The import itself, in the calling process (the child's part of ImportModel).
int ImportModelHere(const std::string& path, SWorldMesh& mesh, std::vector<std::string>& notes,
                    std::string& error);

// The files besides the model that the last ImportModelHere opened, resolved.
const std::vector<std::string>& FilesOpened();

// The part of it that goes through the Assimp library, for every model our
// own readers do not take.
int ImportWithLibrary(const std::string& path, SWorldMesh& mesh, std::vector<std::string>& notes,
                      std::string& error);

// The file extensions ImportModel accepts, as "*.obj;*.ply;...".
std::string SupportedModelExtensions();

#endif
