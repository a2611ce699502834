// Paths taken apart, as text: nothing is looked up on the file system.
#ifndef VANTREL_FILE_PATHS_H
#define VANTREL_FILE_PATHS_H

#include <string>

// The folder a path names its file in: "." for a bare name, "/" for a file
// at the root.
std::string FolderOf(const std::string& path);

// The last part of a path: empty when it ends in '/'.
std::string NameOf(const std::string& path);

#endif
