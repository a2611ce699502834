// Small files the tools read and write themselves (stamps, an X server's
// authority file and log): no link is followed, no FIFO waited on.
#ifndef VANTREL_SMALL_FILES_H
#define VANTREL_SMALL_FILES_H

#include <sys/types.h>

#include <cstddef>
#include <string>

// A regular file of at most `most` bytes, read whole; no link is followed.
int ReadSmallFile(const std::string& path, size_t most, std::string& text);
// The last `most` bytes of a regular file (all of a smaller one); no link
// is followed.
int ReadFileEnd(const std::string& path, size_t most, std::string& text);
// A new file (never through a link or over another) with `mode`, every
// write and the close checked; `error` gets the reason.
int WritePrivateFile(const std::string& path, const std::string& text, mode_t mode, std::string& error);

#endif
