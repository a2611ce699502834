// Model mode: the viewer as a model viewer (src/ModelMode/), the program
// vantrel-model on SDL 2, which `vantrel --model` hands over to. The renderer
// core is scene mode's; the window, camera, light, controls, shaders and
// scene contents are its own.
#ifndef VANTREL_MODELMODE_H
#define VANTREL_MODELMODE_H

#include "ViewerOptions.h"

// Shows the model in options.sFolder until the user quits, or writes its
// first picture to options.sScreenshot. Returns the exit status; `program`
// starts the lines it writes.
int RunModelMode(const SViewerOptions& options, const char* program);

#endif
