// vantrel-xdnd-drop: drops files on an X window as a file manager does,
// speaking XDND (version 5): it owns the XdndSelection, sends XdndEnter,
// XdndPosition and, once the window accepts, XdndDrop, answers the window's
// request for text/uri-list with the files' file:// addresses, and waits
// for XdndFinished.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

const char kUsage[] =
    "usage: vantrel-xdnd-drop WINDOW FILE...\n"
    "Drops the FILEs on the X window WINDOW (decimal or 0x hex id) over XDND,\n"
    "as a file manager does. Uses $DISPLAY.\n"
    "Exit status: 0 the window took the drop, 1 it refused or did not answer\n"
    "within 10 s, 2 bad usage.\n";

// This is the number of whole seconds allowed for the window to answer, counted from just after
// XdndPosition is sent.
const int kAnswerSeconds = 10;

struct SAtoms {
  Atom aAware, aEnter, aPosition, aStatus, aDrop, aFinished, aSelection, aCopy, aUriList;
};

SAtoms InternAtoms(Display* d) {
  auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
  return {atom("XdndAware"),     atom("XdndEnter"),      atom("XdndPosition"),
          atom("XdndStatus"),    atom("XdndDrop"),       atom("XdndFinished"),
          atom("XdndSelection"), atom("XdndActionCopy"), atom("text/uri-list")};
}

bool ParseWindow(const char* text, Window& out) {
  errno = 0;
  char* end = nullptr;
  const unsigned long id = std::strtoul(text, &end, 0);
  // Base 0 accepts decimal, 0x hex and leading-0 octal. Trailing text, overflow (ERANGE) and a
  // zero id are all rejected.
  if (errno != 0 || end == text || *end != '\0' || id == 0) return false;
  out = (Window)id;
  return true;
}

// A path as a file:// address: every byte but the unreserved ones escaped.
std::string FileAddress(const char* path) {
  std::string absolute = path;
  if (path[0] != '/') {
    char here[4096];
    // A relative path is joined to the working directory. If getcwd fails, the path stays
    // relative.
    if (getcwd(here, sizeof here)) absolute = std::string(here) + "/" + path;
  }
  std::string out = "file://";
  for (unsigned char c : absolute) {
    // Only letters, digits and "/-._~" pass through unchanged. A space, for example, becomes %20.
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      out += (char)c;
    } else {
      char escaped[4];
      // The buffer holds exactly '%', two hex digits and the terminating NUL.
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

void SendMessage(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = d;
  e.xclient.window = target;
  e.xclient.message_type = type;
  // Format 32 makes the payload five longs, which carry the XDND arguments.
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(d, target, False, NoEventMask, &e);
  XFlush(d);
}

// The window's request for the files, answered on its property.
void AnswerRequest(Display* d, const XSelectionRequestEvent& request, const SAtoms& a,
                   const std::string& uris) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  // A reply whose property is None tells the requestor the conversion failed. This happens for any
  // target other than text/uri-list.
  reply.xselection.property = None;
  if (request.target == a.aUriList) {
    // A requestor that names no property gets the data on the property named by the target.
    const Atom property = request.property != None ? request.property : request.target;
    XChangeProperty(d, request.requestor, property, a.aUriList, 8, PropModeReplace,
                    (const unsigned char*)uris.data(), (int)uris.size());
    reply.xselection.property = property;
  }
  XSendEvent(d, request.requestor, False, NoEventMask, &reply);
  XFlush(d);
}

// The next event within the time left; false when none came.
bool NextEvent(Display* d, time_t deadline, XEvent& e) {
  // The loop polls every 10 ms instead of calling XNextEvent, which would block past the deadline.
  while (!XPending(d)) {
    // Because time() counts whole seconds, the wait can run up to about a second past
    // kAnswerSeconds.
    if (std::time(nullptr) > deadline) return false;
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  XNextEvent(d, &e);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Window target = 0;
  // At least one FILE must follow the window id.
  if (argc < 3 || !ParseWindow(argv[1], target)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "vantrel-xdnd-drop: cannot open the display\n");
    return 1;
  }
  const SAtoms a = InternAtoms(d);
  std::string uris;
  // text/uri-list lines end in CRLF.
  for (int k = 2; k < argc; ++k) uris += FileAddress(argv[k]) + "\r\n";
  // This unmapped 1x1 window serves as the drag source's id and as the selection owner.
  const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  // The selection is owned before XdndEnter is sent, so a SelectionRequest from the target always
  // finds an owner.
  XSetSelectionOwner(d, a.aSelection, source, CurrentTime);
  XWindowAttributes where;
  XGetWindowAttributes(d, target, &where);
  int x = 0, y = 0;
  Window child;
  // The drop point is the centre of the target, converted to root coordinates as XdndPosition
  // expects.
  XTranslateCoordinates(d, target, DefaultRootWindow(d), where.width / 2, where.height / 2, &x, &y, &child);
  // The top byte of l[1] carries protocol version 5. Bit 0 is left clear, so the offered types are
  // the ones in l[2..4]: text/uri-list and two None entries.
  SendMessage(d, target, a.aEnter, (long)source, 5L << 24, (long)a.aUriList, None, None);
  // l[2] packs the root x into the high 16 bits and the root y into the low 16 bits.
  SendMessage(d, target, a.aPosition, (long)source, 0, ((long)x << 16) | y, CurrentTime, (long)a.aCopy);
  const time_t deadline = std::time(nullptr) + kAnswerSeconds;
  bool dropped = false;
  XEvent e;
  while (NextEvent(d, deadline, e)) {
    // SelectionRequests are answered whenever they arrive, before or after the drop.
    if (e.type == SelectionRequest) {
      AnswerRequest(d, e.xselectionrequest, a, uris);
    } else if (e.type == ClientMessage && e.xclient.message_type == a.aStatus && !dropped) {
      // Bit 0 of l[1] is the window's accept flag.
      if (!(e.xclient.data.l[1] & 1)) {
        std::fprintf(stderr, "vantrel-xdnd-drop: the window refused the files\n");
        return 1;
      }
      SendMessage(d, target, a.aDrop, (long)source, 0, CurrentTime, 0, 0);
      dropped = true;
    } else if (e.type == ClientMessage && e.xclient.message_type == a.aFinished) {
      // In XdndFinished, bit 0 of l[1] reports whether the window took the drop.
      const bool taken = e.xclient.data.l[1] & 1;
      if (!taken) std::fprintf(stderr, "vantrel-xdnd-drop: the window did not take the drop\n");
      XCloseDisplay(d);
      return taken ? 0 : 1;
    }
  }
  // This is reached when the deadline passes without an XdndFinished, including when the window
  // accepted but never finished.
  std::fprintf(stderr, "vantrel-xdnd-drop: no answer from the window within %d s\n", kAnswerSeconds);
  return 1;
}
