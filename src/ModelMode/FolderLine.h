// The scene folder handed over a descriptor: `vantrel --model-fd FD` opens its
// window while another program (vantrel-view) still makes the scene, which
// then writes the folder's path on FD once the scene is in place, ended by
// a NUL byte: the one byte no path holds, so that any path (a newline in
// it too) comes through whole.
#ifndef VANTREL_FOLDERLINE_H
#define VANTREL_FOLDERLINE_H

#include <string>

// Reads the folder's path, up to its NUL byte, from `fd` and closes it; 0
// when the descriptor ends before the NUL (no scene was made), the path is
// empty, longer than a path can be, or cannot be read.
int ReadFolderLine(int fd, std::string& folder);

#endif
