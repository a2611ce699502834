// A private X server (Xvfb) for the tools' screenshots.
// Functions return 1 on success and 0 on failure with `error` set to one line.
#ifndef VANTREL_PRIVATE_X_SERVER_H
#define VANTREL_PRIVATE_X_SERVER_H

#include <string>

// A private Xvfb, for screenshots where no headless OpenGL context can be
// made, in the private folder `folder` (its authority file and its log). It
// ends with the tool even when the tool is killed.
struct SPrivateXServer {
  std::string sName;       // ":N", for DISPLAY
  std::string sAuthority;  // its cookie, for XAUTHORITY
};
int StartPrivateXServer(const std::string& folder, SPrivateXServer& display, std::string& error);
void StopPrivateXServer();

#endif
