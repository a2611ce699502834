// A frame drawn at a fraction of the window's pixels and stretched over it:
// on a software renderer the pixels, not the triangles, are most of a
// frame of the lighter copy, so while the view moves fewer are drawn.
#ifndef VANTREL_REDUCEDFRAME_H
#define VANTREL_REDUCEDFRAME_H

#include <functional>

#include "CpGl.h"

class CReducedFrame {
 public:
  // Runs `draw` (the renderer's passes) into a framebuffer of its own,
  // kModelMovingPixelScale of width x height each way, with the renderer's
  // view sized to it (the same frustum), and stretches it over the window.
  // False, drawing nothing, when that framebuffer cannot be made.
  bool Draw(CCpGl& gl, int width, int height, const std::function<void()>& draw);

 private:
  bool Fit(int width, int height);
  GLuint dwFramebuffer = 0;
  GLuint dwColour = 0;
  GLuint dwDepth = 0;
  int iWidth = 0;
  int iHeight = 0;
};

#endif
