// The pictures `vantrel --screenshot-list FD` draws, one model after another
// in one viewer: vantrel-view writes each request on the socket FD as three
// fields, each ended by a NUL byte (the one byte no path holds): the scene
// folder, the PNG to write and "keep" or "read" (whether Prepared.bin may be
// written in the folder). The viewer answers each with one line: "saved",
// or the reason it was not drawn.
#ifndef VANTREL_PICTUREREQUESTS_H
#define VANTREL_PICTUREREQUESTS_H

#include <string>

struct SPictureRequest {
  std::string sFolder;
  std::string sPicture;
  bool bKeepPrepared = false;
};

// The next request; 0 when the descriptor ended (the list is done) or sent
// no whole request.
int ReadPictureRequest(int fd, SPictureRequest& request);
// One line for the request: "saved" when `error` is empty, else the error
// (its line breaks made spaces). 0 when the reader is gone.
int AnswerPictureRequest(int fd, const std::string& error);

#endif
