// What a run makes for itself (a private folder, a file being written) and
// what killed runs left of theirs. A run holds a lock (flock) on what it
// makes for as long as it runs: on a folder through the `.alive` file in
// it, on a file on the file itself. The lock goes with the run however it
// ends (SIGKILL too), so a later run that finds it free removes the thing.
#ifndef VANTREL_RUNFOLDERS_H
#define VANTREL_RUNFOLDERS_H

#include <string>

// Makes WHERE/PREFIXxxxxxx, private (0700), with its `.alive` file locked
// until this process ends, after removing what the user's ended runs left
// under that prefix there (RemoveLeftBehind). Returns 0 with `error` one line.
int MakeRunFolder(const std::string& where, const std::string& prefix, std::string& folder,
                  std::string& error);

// Removes the entries of `where` whose names start with `prefix` that are
// the user's own (never another user's, never through a link) and whose
// runs are gone: a folder whose `.alive` no run holds, a file no run holds
// locked, each last changed before this run started (a run that has just
// made one may not have locked it yet); a folder without `.alive` (its run
// ended before making it) once it is kRunFolderUnlockedSeconds old.
void RemoveLeftBehind(const std::string& where, const std::string& prefix);

#endif
