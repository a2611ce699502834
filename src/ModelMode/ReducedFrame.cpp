// The reduced frame while the view moves (ReducedFrame.h).
#include "ReducedFrame.h"

#include <algorithm>

#include "Config.h"

// Allocates storage for the colour and depth renderbuffers only when the size changes; the three
// object names are generated once and then reused.
bool CReducedFrame::Fit(int width, int height) {
  if (dwFramebuffer && width == iWidth && height == iHeight) return true;
  // Without the blit extension nothing is created and false is returned, since the reduced frame
  // could not be stretched onto the window.
  if (!glBlitFramebufferEXT) return false;
  if (!dwFramebuffer) {
    glGenFramebuffersEXT(1, &dwFramebuffer);
    glGenRenderbuffersEXT(1, &dwColour);
    glGenRenderbuffersEXT(1, &dwDepth);
  }
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, dwColour);
  glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, dwDepth);
  glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, dwFramebuffer);
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, dwColour);
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, dwDepth);
  const bool complete = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  // An incomplete framebuffer records 0 x 0, so the next call rebuilds it instead of reusing it.
  iWidth = complete ? width : 0;
  iHeight = complete ? height : 0;
  return complete;
}

bool CReducedFrame::Draw(CCpGl& gl, int width, int height, const std::function<void()>& draw) {
  // With a scale of 0.5, for example, a 1280 x 720 window draws into 640 x 360; the max keeps each
  // side at least one pixel.
  const int w = std::max(1, (int)(width * kModelMovingPixelScale));
  const int h = std::max(1, (int)(height * kModelMovingPixelScale));
  if (!Fit(w, h)) return false;
  // The full view is saved so the passes see the reduced size, then restored so later drawing is
  // at window size.
  const SCameraView full = gl.sView;
  gl.sView.iWidth = w;
  gl.sView.iHeight = h;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, dwFramebuffer);
  draw();
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, dwFramebuffer);
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, 0);
  // Only colour is stretched, with linear filtering; the window's depth buffer is left as it was.
  glBlitFramebufferEXT(0, 0, w, h, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  gl.sView = full;
  return true;
}
