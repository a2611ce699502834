// Pictures of the window as PNG files.
#ifndef VANTREL_SCREENSHOT_H
#define VANTREL_SCREENSHOT_H

#include <string>
#include <vector>

// The picture just drawn (the back buffer), `width` x `height`, as RGB rows
// from the top.
std::vector<unsigned char> ReadPicture(int width, int height);

// Whether a PNG can be written at `path`: its folder exists and takes new
// files, and nothing but a regular file stands at the name. `error` is the
// reason alone.
bool CanWritePicture(const std::string& path, std::string& error);

// Writes the picture as a PNG at `path`, whole or not at all: it is written
// under a temporary name beside it, checked, and renamed over `path` (a
// link standing there is replaced, not followed). Returns 0 with `error` the
// reason alone.
int WritePicture(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height,
                 std::string& error);

// Writes the picture as vantrel-N.png in the working folder, N the first
// number not yet taken, and returns that name; empty, with `error`, when it
// cannot.
std::string WriteNumberedPicture(const std::vector<unsigned char>& rgb, int width, int height,
                                 std::string& error);

#endif
