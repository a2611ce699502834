// Where a screenshot goes: checked before any work, whole after it.
// Functions return 1 on success and 0 on failure with `error` set to one line.
#ifndef VANTREL_SCREENSHOT_TARGET_H
#define VANTREL_SCREENSHOT_TARGET_H

#include <string>

// Checks, before anything is converted or run, that a screenshot can be
// written to `path`: its folder exists and is writable, and `path` is new, a
// regular file we may write, or a symbolic link to one (then `target` is the
// file it points to, and a line says so; otherwise `target` is `path`).
int CheckScreenshotTarget(const std::string& path, std::string& target, std::string& error);

// A regular file that holds a PNG from its signature to its end.
bool IsWholePng(const std::string& path);

#endif
