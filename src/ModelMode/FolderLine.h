// The scene folder handed over a descriptor: `vantrel --model-fd FD` opens its
// window while another program (vantrel-view) still makes the scene, which
// then writes the folder's path on FD, one line, once the scene is in place.
#ifndef VANTREL_FOLDERLINE_H
#define VANTREL_FOLDERLINE_H

#include <string>

// Reads one line, the folder's path, from `fd` and closes it; 0 when the
// descriptor ends before a whole line (no scene was made), the line is
// empty, longer than a path can be, or cannot be read.
int ReadFolderLine(int fd, std::string& folder);

#endif
