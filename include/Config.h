// The viewer's fixed numbers, each in one place with the reason for its value.
// The viewer, the tools, the floor program and the tests all read them here.
// Plain types only: the tools include this without OpenGL or SDL.
#ifndef VANTREL_CONFIG_H
#define VANTREL_CONFIG_H

#include <cstdint>

// ---- window ----

// One window, never resized: the scene pass's viewport is the whole of it.
const int kWindowWidth = 640;
const int kWindowHeight = 480;

// Frames start at least this far apart (25 frames a second at most); the
// wait sleeps, so a running viewer takes no more CPU than its frames need.
const uint32_t kFramePeriodMs = 40;

// ---- camera ----

// The camera's frustum: glFrustum(-w, w, -h, h, near, far). A square frustum
// on a 4:3 window, so the picture is stretched sideways, as it always was.
const double kCameraHalfWidth = 0.1;
const double kCameraHalfHeight = 0.1;
const double kCameraNear = 0.1;
const double kCameraFar = 1000.0;

// ---- the default light ----

// The scene's one light: high above and behind the starting camera's
// left, looking down and away from it (along (-0.59, -0.64, 0.49)).
// The light pass's frustum is glFrustum(-w/2, w/2, -h/2, h/2, near, far):
// 0.2 wide at 0.1 is a 90-degree square view.
const float kLightX = -60.0f;
const float kLightY = 310.0f;
const float kLightZ = 200.0f;
const float kLightPitch = 40.0f;  // degrees, positive looks down
const float kLightYaw = 230.0f;   // degrees
const float kLightNear = 0.1f;
const float kLightFar = 1000.0f;
const float kLightWidth = 0.2f;
const float kLightHeight = 0.2f;

// The light pass's render target (the shadow map), square. Its texels on the
// sample scene's ground are about 0.7 units wide.
const int kShadowMapSize = 1024;

// tex2.bmp as the viewer uploads it: any other image is scaled to this.
const int kTextureSize = 1024;

// ---- culling ----

// Triangles per cluster, a run of consecutive triangles that both passes
// skip when it lies wholly outside their view: small enough that a turned
// camera skips most of what it does not see, large enough that testing every
// cluster each frame costs next to nothing (4 million triangles make 8
// thousand clusters, tested in well under a millisecond).
const unsigned long kClusterTriangles = 512;

// ---- start-up ----

// The address space the window and its OpenGL context take as they open
// (SDL_Init, SDL_SetVideoMode, glewInit): measured on Mesa's llvmpipe as
// 228 MiB plus 16 MiB for each of its drawing threads, one per core, all of
// it still mapped once the context is made. World.obj and tex2.bmp are read
// beside that start-up only when an address-space limit (ulimit -v) leaves
// room for the files, the expanded scene and this much on top of what is
// mapped before it; otherwise the loader reads them after the window is
// open, so a tight limit refuses a large scene rather than the window. The
// figures are rounded up: they also cover the reading thread's own stack.
const uint64_t kStartUpReserveBytes = 256ull << 20;
const uint64_t kStartUpReservePerCoreBytes = 20ull << 20;

// What the driver maps, beyond its copies of the scene's arrays, from the
// moment the scene is uploaded until frames are being drawn (the shader
// programs compiled, the first frames drawn): measured on Mesa's llvmpipe as
// 103 MB for 7 million triangles and 109 MB for 2 million, rounded up. A
// scene is refused, as one too large for its own arrays is, unless this and
// the buffers' copies fit under the address-space limit once the arrays are
// filled: a driver that runs out of memory while drawing ends the program.
const uint64_t kSceneDrawReserveBytes = 128ull << 20;

// ---- input files ----

// A shader source is read whole and its length handed around as an int:
// far below 2 GiB, where that length would turn negative, and far above any
// real shader. A larger file is refused without being read.
const uint64_t kMaxShaderBytes = 16u << 20;

// tex2.bmp is read into memory whole before SDL decodes it. The largest image
// the loader accepts, 4096 x 4096 pixels of 32 bits, is 64 MiB; this leaves
// room for headers, a palette and bytes after the pixels, and keeps every
// size within SDL's int.
const uint64_t kMaxImageFileBytes = 128u << 20;

// ---- controls, per frame while a key is held ----

// Up and down move the camera this far along the view direction.
const float kMoveStep = 5.0f;
// Left and right move sideways by Rescale(kStrafeRescale): Rescale takes the
// SQUARED length wanted, so the step is sqrt(5) ~ 2.236 units, not 5. That is
// how the viewer has always strafed; changing it to 25 would double the speed.
const float kStrafeRescale = 5.0f;
// q/w, f/r and e/d move the light this far along x, y and z.
const float kLightMoveStep = 5.0f;
// z/x and a/s turn the light this many degrees (pitch, yaw).
const float kLightTurnStep = 0.3f;
// Degrees the camera turns per pixel of mouse motion.
const double kMouseTurnPerPixel = 0.3;

// Keys that can be held at once; one more held key prints an error and is
// not applied.
const int kHeldKeySlots = 10;

// ---- vantrel-view ----

// The largest side --size accepts for the viewer's window or screenshot:
// above any screen made so far, and a frame of 16384 x 16384 is already a
// gigabyte of pixels; a larger number is a slip, refused before the model is
// converted.
const int kViewMaxSide = 16384;

#endif
