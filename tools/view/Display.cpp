// The X side of vantrel-view: a private Xvfb when there is no display, and
// the viewer's window: turning its camera with relative pointer motion,
// grabbing its picture, pressing Escape. Events go through XTest, which every
// X server offers and which reaches a window that has grabbed the input.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "View.h"

namespace {

// Larger motions are sent in steps of this size, one per frame (see main.cpp).
const int kTurnStep = 60;

Display* AsDisplay(void* p) { return (Display*)p; }

bool WindowPid(Display* d, Window w, pid_t& pid) {
  Atom atom = XInternAtom(d, "_NET_WM_PID", True);
  if (atom == None) return false;
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) !=
          Success ||
      !data)
    return false;
  const bool ok = items == 1 && format == 32;
  if (ok) pid = (pid_t) * (unsigned long*)data;
  XFree(data);
  return ok;
}

bool IsViewerWindow(Display* d, Window w, pid_t viewer) {
  char* name = nullptr;
  if (!XFetchName(d, w, &name) || !name) return false;
  const bool named = std::strcmp(name, "Vantrel") == 0;
  XFree(name);
  pid_t pid = 0;
  return named && (!WindowPid(d, w, pid) || pid == viewer);
}

Window FindWindow(Display* d, Window w, pid_t viewer) {
  if (IsViewerWindow(d, w, viewer)) return w;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = FindWindow(d, children[i], viewer);
  if (children) XFree(children);
  return found;
}

int Channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long max = mask >> shift;
  return (int)(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

int StartPrivateDisplay(SPrivateDisplay& display, std::string& error) {
  int fds[2];
  if (pipe(fds) != 0) {
    error = std::string("cannot start Xvfb: ") + std::strerror(errno);
    return 0;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    // Xvfb's own messages are not the user's concern.
    freopen("/dev/null", "w", stderr);
    // -noreset: an X server resets when its last client leaves, and closes
    // the connections that arrive meanwhile. SDL 1.2 opens the display once
    // to probe it, closes it and opens it again, so without it the viewer
    // fails to start about half the time on a busy machine.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           "-noreset", (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    error = std::string("cannot start Xvfb: ") + std::strerror(errno);
    return 0;
  }
  display.iPid = pid;
  // Xvfb writes its display number once it accepts clients, so there is no race.
  std::string number;
  char c;
  pollfd p = {fds[0], POLLIN, 0};
  while (poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    StopPrivateDisplay(display);
    error = "cannot start Xvfb (is the xvfb package installed?)";
    return 0;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return 1;
}

void StopPrivateDisplay(SPrivateDisplay& display) {
  if (display.iPid <= 0) return;
  kill(display.iPid, SIGTERM);
  waitpid(display.iPid, nullptr, 0);
  display.iPid = 0;
}

CWindowDriver::CWindowDriver() : pDisplay(nullptr), dwWindow(0) {}

CWindowDriver::~CWindowDriver() {
  if (pDisplay) XCloseDisplay(AsDisplay(pDisplay));
}

int CWindowDriver::Open(pid_t viewerPid, std::string& error) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    error = "cannot open the display";
    return 0;
  }
  pDisplay = d;
  int event, errorBase, major, minor;
  if (!XTestQueryExtension(d, &event, &errorBase, &major, &minor)) {
    error = "the X server lacks the XTEST extension, so the camera cannot be turned";
    return 0;
  }
  for (int tries = 0; tries < 200 && !dwWindow; ++tries) {
    dwWindow = FindWindow(d, DefaultRootWindow(d), viewerPid);
    if (!dwWindow) usleep(25000);
  }
  if (!dwWindow) {
    error = "cannot find the viewer's window";
    return 0;
  }
  // Keys go where the focus is and relative motion needs the pointer in the
  // window: without a window manager neither is given to a new window.
  XSync(d, False);
  return 1;
}

void CWindowDriver::Turn(int right, int down) {
  Display* d = AsDisplay(pDisplay);
  while (right || down) {
    const int dx = right > 0 ? std::min(right, kTurnStep) : std::max(right, -kTurnStep);
    const int dy = down > 0 ? std::min(down, kTurnStep) : std::max(down, -kTurnStep);
    XTestFakeRelativeMotionEvent(d, dx, dy, CurrentTime);
    right -= dx;
    down -= dy;
  }
  XSync(d, False);
}

// The window's own visual may be DirectColor, whose pixels mean nothing
// without its colour map; the root window's part under it is TrueColor.
int CWindowDriver::Grab(const std::string& pngPath, std::string& error) {
  Display* d = AsDisplay(pDisplay);
  XWindowAttributes a;
  Window child;
  int x = 0, y = 0;
  if (!XGetWindowAttributes(d, dwWindow, &a) ||
      !XTranslateCoordinates(d, dwWindow, DefaultRootWindow(d), 0, 0, &x, &y, &child)) {
    error = "cannot read the viewer window's place";
    return 0;
  }
  const bool trueColour = a.visual->c_class == TrueColor;
  XImage* image = trueColour
                      ? XGetImage(d, dwWindow, 0, 0, a.width, a.height, AllPlanes, ZPixmap)
                      : XGetImage(d, DefaultRootWindow(d), x, y, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) {
    error = "cannot read the viewer window's picture";
    return 0;
  }
  std::vector<unsigned char> rgb((size_t)a.width * a.height * 3);
  for (int row = 0; row < a.height; ++row)
    for (int col = 0; col < a.width; ++col) {
      const unsigned long pixel = XGetPixel(image, col, row);
      unsigned char* p = &rgb[((size_t)row * a.width + col) * 3];
      p[0] = (unsigned char)Channel(pixel, image->red_mask);
      p[1] = (unsigned char)Channel(pixel, image->green_mask);
      p[2] = (unsigned char)Channel(pixel, image->blue_mask);
    }
  XDestroyImage(image);
  if (!stbi_write_png(pngPath.c_str(), a.width, a.height, 3, rgb.data(), a.width * 3)) {
    error = pngPath + ": cannot write the PNG: " + std::strerror(errno);
    return 0;
  }
  return 1;
}

void CWindowDriver::PressEscape() {
  Display* d = AsDisplay(pDisplay);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, CurrentTime);
  XSync(d, False);
}

void CWindowDriver::ReleaseEscape() {
  Display* d = AsDisplay(pDisplay);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, CurrentTime);
  XSync(d, False);
}
