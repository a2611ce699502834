// Output files written whole: under a temporary name in the output's folder,
// renamed over the output once complete. Used by vantrel-convert for the
// files a user names and by vantrel-view for its cache. Functions return 1
// on success and 0 on failure with `error` set to one line.
#ifndef VANTREL_OUTPUTFILE_H
#define VANTREL_OUTPUTFILE_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// An output file as checked before anything is written: nothing there yet,
// a regular file, or a symbolic link to a regular file (then `sNote` says
// which file is written). FIFOs, devices, folders and other links are refused.
struct SOutputFile {
  std::string sShownPath;  // as the user gave it, for messages
  std::string sFolder;     // where the file is (the link's target's folder for a link)
  std::string sName;
  bool bExists = false;
  mode_t dwMode = 0;  // permission bits an existing file keeps
  uid_t dwOwner = 0;
  gid_t dwGroup = 0;
  std::string sNote;
};
int PrepareOutput(const std::string& path, SOutputFile& out, std::string& error);

// Writes `bytes` to a temporary file in the output's folder and renames it
// over the output, so a failure or a SIGINT, SIGTERM or SIGHUP never leaves
// a partly written file or the temporary behind. `zeroTail` bytes of zeros
// follow `bytes`, made by extending the file: most file systems then store
// nothing for them.
int WriteOutput(const SOutputFile& out, const std::vector<unsigned char>& bytes, std::string& error,
                uint64_t zeroTail = 0);

// The same for a file whose bytes lie in several places, written one part
// after the other.
struct SByteSpan {
  const void* pData;
  size_t qwSize;
};
int WriteOutputParts(const SOutputFile& out, const std::vector<SByteSpan>& parts, std::string& error,
                     uint64_t zeroTail = 0);
int WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error);

// Writes `bytes` as `name` in `folder`, never through whatever stands at
// that name: a symbolic link, FIFO, device or socket there is removed (not
// followed, not opened), a regular file is replaced, a folder refuses the
// write. The new file gets 0666 less the umask. For folders the program owns
// alone, such as a cache.
int WriteOwnFile(const std::string& folder, const std::string& name, const std::vector<unsigned char>& bytes,
                 std::string& error);

// True once an output could not be written for lack of room (a full file
// system, a quota) or on a read-only file system: vantrel-convert's exit
// status then says so, for callers that can write elsewhere.
bool OutputHadNoRoom();

#endif
