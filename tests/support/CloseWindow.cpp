// vantrel-close-window: asks an X window to close the way a window manager's
// close button does, with a WM_DELETE_WINDOW message, so the program that
// owns the window receives a close request instead of losing the window;
// with --destroy, destroys it, as any client may where no window manager
// asks first.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kUsage[] =
    "usage: vantrel-close-window [--destroy] WINDOW\n"
    "Sends WM_DELETE_WINDOW to the X window WINDOW (decimal or 0x hex id),\n"
    "as a window manager does when the user closes it; with --destroy,\n"
    "destroys the window instead. Uses $DISPLAY.\n"
    "Exit status: 0 sent, 1 failed, 2 bad usage.\n";

// Set by the error handler. X errors arrive asynchronously, so this is read only after an `XSync`.
bool gBadWindow = false;

// Returning instead of using Xlib's default handler, which exits, lets the program report the
// missing window and choose its own exit status.
int RecordError(Display*, XErrorEvent* e) {
  if (e->error_code == BadWindow) gBadWindow = true;
  return 0;
}

// Base 0 accepts decimal, 0x hex and also leading-zero octal. Trailing text, overflow (errno) and
// 0 are rejected: "0x1a00003" parses, "12ab" does not.
bool ParseWindow(const char* text, Window& out) {
  errno = 0;
  char* end = nullptr;
  unsigned long id = std::strtoul(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || id == 0) return false;
  out = (Window)id;
  return true;
}

// False when the window has no `WM_PROTOCOLS` property or it cannot be read, as well as when the
// property lacks the delete atom.
bool AcceptsDelete(Display* display, Window window, Atom deleteAtom) {
  Atom* protocols = nullptr;
  int count = 0;
  if (!XGetWMProtocols(display, window, &protocols, &count)) return false;
  bool found = false;
  for (int i = 0; i < count; ++i) found = found || protocols[i] == deleteAtom;
  XFree(protocols);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const bool destroy = argc == 3 && std::strcmp(argv[1], "--destroy") == 0;
  Window window = 0;
  // Exactly two arguments without the flag and three with it; three arguments whose first is not
  // `--destroy` are bad usage.
  if (argc != 2 + destroy || !ParseWindow(argv[argc - 1], window)) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    const char* name = XDisplayName(nullptr);
    if (!name || !*name)
      std::fputs("vantrel-close-window: cannot open a display: DISPLAY is not set\n", stderr);
    else
      std::fprintf(stderr, "vantrel-close-window: cannot open display '%s'\n", name);
    return 1;
  }
  // Installed before any request on the window, so a `BadWindow` from any later call is recorded.
  XSetErrorHandler(RecordError);
  if (destroy) {
    XDestroyWindow(display, window);
    // Waits for the server's reply, so a `BadWindow` has reached the handler before `gBadWindow`
    // is read.
    XSync(display, False);
    XCloseDisplay(display);
    if (gBadWindow) std::fprintf(stderr, "vantrel-close-window: no window 0x%lx\n", (unsigned long)window);
    return gBadWindow ? 1 : 0;
  }

  Atom protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  bool accepts = AcceptsDelete(display, window, deleteAtom);
  // Flushes the property request's errors before deciding whether the window exists.
  XSync(display, False);
  if (gBadWindow) {
    std::fprintf(stderr, "vantrel-close-window: no window 0x%lx\n", (unsigned long)window);
    XCloseDisplay(display);
    return 1;
  }
  if (!accepts) {
    std::fprintf(stderr, "vantrel-close-window: window 0x%lx does not take WM_DELETE_WINDOW\n",
                 (unsigned long)window);
    XCloseDisplay(display);
    return 1;
  }

  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocolsAtom;
  // The standard `WM_PROTOCOLS` message: 32-bit data, the protocol atom in slot 0 and a timestamp
  // in slot 1.
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)deleteAtom;
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, X delivers the event to the client that created the window, which is
  // the program that must see the close request.
  Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  if (!sent || gBadWindow) {
    std::fprintf(stderr, "vantrel-close-window: could not send to window 0x%lx\n", (unsigned long)window);
    return 1;
  }
  return 0;
}
