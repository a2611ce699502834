// Model mode's window: the video driver chosen, the window and its OpenGL
// context opened (multisampled on a GPU, or none shown for a screenshot), its
// size and the drawable size it is drawn at.
#include "ModelView.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Config.h"
#include "WindowGone.h"

namespace {

// The one place the video driver is chosen. With --screenshot: SDL's
// offscreen driver, drawing through EGL with no display at all. Without it:
// Wayland's own on a Wayland session, X11's when that fails or otherwise. A
// driver the user chose stands.
void ChooseVideoDriver(bool headless) {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen && chosen[0]) return;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (headless)
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  else if (wayland && wayland[0])
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
}

// Whether a window can be shown: a display to show it on, or a driver the
// user chose.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value && value[0]) return true;
  }
  return false;
}

bool HeadlessDriver() {
  const char* name = SDL_GetCurrentVideoDriver();
  return name && (std::string(name) == "offscreen" || std::string(name) == "dummy");
}

}  // namespace
bool SoftwareRenderer() {
  const char* renderer = (const char*)glGetString(GL_RENDERER);
  if (!renderer) return true;
  const std::string name = renderer;
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software"})
    if (name.find(soft) != std::string::npos) return true;
  return false;
}

int CModelView::OpenWindow(bool headless, std::string& error) {
  ChooseVideoDriver(headless);
  if (!headless && !HasDisplay()) {
    error =
        "no display (neither DISPLAY nor WAYLAND_DISPLAY is set); --screenshot FILE.png draws without one";
    return 0;
  }
  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
    error =
        std::string(headless ? "no OpenGL without a display: " : "cannot open a window: ") + SDL_GetError();
    return 0;
  }
  // A window nobody can see would wait for input forever.
  if (!headless && HeadlessDriver()) {
    error = "cannot open a window: the video driver draws off screen";
    return 0;
  }
  ChooseSize();
  if (!CreateWindow()) {
    error = std::string("cannot open an OpenGL window: ") + SDL_GetError();
    return 0;
  }
  if (!SoftwareRenderer()) Multisample();
  if (!headless) QuitWhenWindowIsGone(pWindow);
  return 1;
}

// Opens the window and its context again with multisampled edges; as it
// was when the driver cannot. Only on a GPU: llvmpipe's multisampling took
// 2.3 s a frame for 100 thousand triangles at 640 x 480 (0.14 s without),
// and 10 s at 320 x 240, where its cost follows no rule that could be
// planned for.
void CModelView::Multisample() {
  DestroyWindow();
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, kModelMultisamples);
  if (CreateWindow() && glGetString(GL_VERSION)) return;
  DestroyWindow();
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
  CreateWindow();
}

// The default window fits the screen; a size asked for is kept.
void CModelView::ChooseSize() {
  int& width = iWindowWidth;
  int& height = iWindowHeight;
  width = sOptions.iWidth;
  height = sOptions.iHeight;
  if (width > 0) return;
  if (sOptions.bTurntable) {
    width = kTurntableWidth;
    height = kTurntableHeight;
    return;
  }
  width = kModelWindowWidth;
  height = kModelWindowHeight;
  SDL_DisplayMode screen;
  if (HeadlessDriver() || SDL_GetDesktopDisplayMode(0, &screen) != 0 || screen.w <= 0 || screen.h <= 0)
    return;
  const double shrink = std::min(1.0, std::min((double)screen.w / width, (double)screen.h / height));
  width = std::max(1, (int)(width * shrink));
  height = std::max(1, (int)(height * shrink));
}

// The window is asked for in the desktop's units; on a scaled (HiDPI)
// output it is drawn at the output's pixels, the drawable size.
bool CModelView::CreateWindow() {
  pWindow =
      SDL_CreateWindow(WindowTitle().c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, iWindowWidth,
                       iWindowHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!pWindow) return false;
  pContext = SDL_GL_CreateContext(pWindow);
  if (!pContext) return false;
  SDL_GL_MakeCurrent(pWindow, pContext);
  ReadDrawableSize();
  return true;
}

// The picture's size in pixels; true when it changed.
bool CModelView::ReadDrawableSize() {
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(pWindow, &width, &height);
  width = std::max(1, width);
  height = std::max(1, height);
  const bool changed = width != iWidth || height != iHeight;
  iWidth = width;
  iHeight = height;
  if (changed && sOptions.bVerbose) {
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(pWindow, &windowWidth, &windowHeight);
    std::fprintf(pOut, "drawing %dx%d pixels in a %dx%d window\n", iWidth, iHeight, windowWidth,
                 windowHeight);
    std::fflush(pOut);
  }
  return changed;
}

// Pixels of the picture per unit of the window's (pointer motion comes
// in the window's units): 1 but on a scaled output.
double CModelView::PixelsPerWindowUnit() const {
  int width = 0, height = 0;
  SDL_GetWindowSize(pWindow, &width, &height);
  return width > 0 ? (double)iWidth / width : 1.0;
}

void CModelView::DestroyWindow() {
  if (pContext) SDL_GL_DeleteContext(pContext);
  if (pWindow) SDL_DestroyWindow(pWindow);
  pContext = nullptr;
  pWindow = nullptr;
}

std::string CModelView::WindowTitle() const {
  return "Vantrel - " + (sOptions.sTitle.empty() ? sOptions.sFolder : sOptions.sTitle);
}
