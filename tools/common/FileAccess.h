// Opening the files a user names: never blocking on a FIFO or a device, and
// telling what kind of file it is when it is not a regular one.
// Functions return 1 on success and 0 on failure with `error` set to one line.
#ifndef VANTREL_FILE_ACCESS_H
#define VANTREL_FILE_ACCESS_H

#include <cstdint>
#include <string>

#include "WholeFile.h"

// Opens a file for reading without blocking (a FIFO with no writer would
// wait forever) and refuses anything but a regular file, naming its kind.
int OpenRegularFile(const std::string& path, int extraFlags, int& fd, uint64_t& size, std::string& error);

// A whole regular file read into memory, opened as above; `error` names
// the file.
int ReadRegularFile(const std::string& path, SWholeFile& file, std::string& error);

// Whether `path` names a folder (through links).
bool IsFolder(const std::string& path);

#endif
