#include "WindowGone.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
XID iGoneWindow = 0;
XErrorHandler pOtherErrors = nullptr;

int QuitOnErrorAboutWindow(Display* display, XErrorEvent* error) {
  if (error->resourceid != iGoneWindow) return pOtherErrors ? pOtherErrors(display, error) : 0;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  return 0;
}
#endif

}  // namespace

void QuitWhenWindowIsGone(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // libX11 is SDL's, loaded by it: the program does not link it, so that it
  // starts where there is no X at all.
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11) return;
  auto setHandler = (XErrorHandler(*)(XErrorHandler))dlsym(x11, "XSetErrorHandler");
  if (!setHandler) return;
  iGoneWindow = info.info.x11.window;
  pOtherErrors = setHandler(QuitOnErrorAboutWindow);
#else
  (void)window;
#endif
}
