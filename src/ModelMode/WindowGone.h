// The window destroyed by another client (with no window manager to ask it
// to close): the run ends as if the user had closed it, status 0, rather
// than Xlib's default of a printed error and exit status 1.
#ifndef VANTREL_WINDOWGONE_H
#define VANTREL_WINDOWGONE_H

#include <SDL.h>

// On X11: errors about `window` (its X window, gone) end the frame loop with
// an SDL_QUIT event; any other X error goes to the handler there was. Does
// nothing on other video drivers.
void QuitWhenWindowIsGone(SDL_Window* window);

#endif
