// The viewer's fixed numbers, each in one place with the reason for its value.
// The viewer, the tools, the floor program and the tests all read them here.
// Plain types only: the tools include this without OpenGL or SDL.
#ifndef VANTREL_CONFIG_H
#define VANTREL_CONFIG_H

#include <cstdint>

// Pi to double precision, for every turn in degrees made radians.
const double kPi = 3.14159265358979323846;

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
// What model mode's building of a scene takes per triangle corner at its
// peak, beside World.obj's bytes (which give at least a corner per 8 bytes
// and a vertex per 12): at worst, every place creased and every corner
// with texture coordinates of its own, the drawn arrays (position, texture
// coordinates, normal, colour, index: 40 bytes), the creased corners' lists
// and normals (16) and the sharing's chains (4), and about 100 a vertex
// (placed positions, the places' sums, normals and hash table); a smooth
// model without texture coordinates takes far less. Rounded up, as it was
// when the corners were laid out one by one. Model mode reads and builds the scene while its
// window opens only when this much and kStartUpReserveBytes fit under the
// address-space limit together; otherwise after, as before.
const uint64_t kModelBytesPerCorner = 96;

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

// ---- model mode (vantrel --model FOLDER): a model viewer's window and view ----

// The window when no --size is given, made smaller to fit the screen.
const int kModelWindowWidth = 1024;
const int kModelWindowHeight = 768;
// The largest --size either way: far above any screen, and small enough
// that a picture's bytes (4 per pixel) stay well within an int.
const int kModelMaxSize = 16384;
// The camera's vertical field of view: a moderate lens, as model viewers
// use, that neither flattens a model nor bends its edges.
const double kModelFieldOfViewDegrees = 45.0;
// The first picture: the model fills this much of the picture's height or
// width, whichever it meets first, seen from this far above and to one side
// of its front (+z), with the ground and its shadow in view.
const double kModelFill = 0.70;
const double kModelViewPitchDegrees = 22.0;
const double kModelViewYawDegrees = -32.0;
// The orbit looks no more steeply than this, down or up: straight down, its
// left and right would be undefined.
const double kModelMaxPitchDegrees = 89.0;
// The camera can come no closer to the model's centre than this many of its
// radii, nor go farther than this: beyond, the ground's fading edge shows.
const double kModelMinDistanceRadii = 0.05;
const double kModelMaxDistanceRadii = 12.0;
// Zooming in stops with the eye this many radii from the model's centre,
// just outside its bounding sphere: the near plane (2 % of the distance)
// then still clears every point of the model.
const double kModelZoomStopRadii = 1.05;
// With the ground shown, orbiting down stops with the eye this many radii
// above it: under it, the ground is seen from behind and vanishes.
const double kModelEyeAboveGroundRadii = 0.02;
// Points of the model the framing looks at: every vertex up to this many,
// an even sample of them beyond (the fill then errs by a pixel or two).
const unsigned long kModelFramingPoints = 200000;
// Where vantrel-view's cache keeps a model's arrays as model mode draws them,
// beside its World.obj, so that the next showing skips building them.
const char* const kPreparedFileName = "Prepared.bin";
// Beside it, the light pass's map for the light as first placed, for models
// of at least this many triangles: at a million it was two fifths of the
// first frame on llvmpipe; below, the 4 MB it takes would outweigh the time.
const char* const kShadowMapFileName = "ShadowMap.bin";
const long kModelKeptShadowMapTriangles = 200000;
// In a scene vantrel-view made: the files besides the model it was read
// from (vantrel-convert --used-files), each path ended by a NUL; the scene
// is made again when one of them changes, and a window watches them.
const char* const kUsedFilesName = "UsedFiles";
// A watched file is read again once it has been this long without a write:
// an editor's save (a write, then a rename) ends well within it.
const uint32_t kModelWatchQuietMs = 300;
// Model mode keeps freed memory in its heap for the next array, and grows
// the heap by this much beyond each request: a big model's arrays then
// reuse pages already there instead of each being mapped, faulted in and
// unmapped again (45 ms of 570 in the viewer, 2.2 million triangles).
const int kModelHeapGrowthBytes = 64 << 20;

// A point cloud's points are drawn as discs this many of the cloud's
// spacings across (the mean distance from a point to its nearest
// neighbour, measured on kModelPointSpacingSample points spread over the
// cloud): at 1 a scanned surface shows the sky through its gaps, at 2 it
// reads as a surface while its detail stays sharp. On screen a disc is at
// least a pixel and at most kModelPointPixelsMax across, so that a few
// points seen from close by do not fill the window.
const double kModelPointSpacings = 3.0;
const unsigned kModelPointSpacingSample = 1000;
const float kModelPointPixelsMax = 64.0f;
// The colour (linear) of a cloud that has neither colours nor normals: its
// points show their colour unlit, and the meshes' light grey (0.75, lit and
// shaded on them) would be within a few levels of the sky behind it; this
// mid grey (160 on screen) stands apart from the sky and the ground.
const float kPointCloudGrey = 0.35f;

// A model wider than this (in its own units) is refused: placed on a ground
// kModelGroundRadii of its radii wide, with a camera's far plane beyond,
// its coordinates would leave the range of a float.
const double kModelMaxExtent = 1e30;

// Two sides of a model that meet at a sharper angle than this keep their
// own normals (SmoothNormals.h): a part's 90° edges and corners stay crisp
// while a curved surface shades smoothly. Measured on Debian's importer test
// models (edges that two faces share, by the angle between the faces, with
// the shading broken across them): at 80°, 99-100 % of the edges of 80-100°
// of a two-cylinder engine (20 066 of them) and a robot break, and 0-3 % of
// the edges under 40° of a Wuson, a spider, a duck and the monkey head (up
// to 72 % with the faces judged against each other at 40°, most along
// slivers); at 90°, only 51-73 % of the engine's and robot's right angles
// stay sharp; at 60°, 5-9 % of the organic models' gentle edges break. A
// hexagonal or octagonal section (60° or 45° between faces) shades round.
const double kModelCreaseDegrees = 80.0;
// A normal of the model file's own shorter than this has no direction to
// trust (an importer's zero for "none", or one rounded away): the corner
// takes the computed normal instead. Files' normals are of unit length, or
// near it.
const double kModelFileNormalShortest = 1e-6;
// A model thinner than this fraction of its width (a 2-D mesh) is lifted
// this fraction of its width off the ground, so the two never fight for the
// same depth. The first picture shows it from straight above (as steeply as
// the orbit looks), its far side (-z) at the top: its face whole, where
// from kModelViewPitchDegrees it would be a sliver.
const double kModelFlatRatio = 0.01;
const double kModelFlatLift = 0.004;

// The ground: a square this many model radii across each way, tiled with
// slabs of about this many radii, fading into the sky colour from the first
// to the second fraction of its half width, so its edge never shows.
const double kModelGroundRadii = 60.0;
const double kModelGroundTileRadii = 0.5;
const double kModelFogStart = 0.25;
const double kModelFogEnd = 0.85;
// The sky behind the model and the haze the ground fades into (RGB, 0 to 1).
const float kModelSky[3] = {0.80f, 0.84f, 0.89f};

// Model mode's light, in linear units where a white diffuse surface facing
// the light head-on gets kModelSunLight from it. The environment is a sky
// above the horizon and a warm ground below it: a white diffuse surface
// facing straight up gets kModelSkyLight from it, one facing down
// kModelGroundLight, one facing sideways their mean. The ground's shadow
// keeps the sky's light; the model's sides, also the ground's bounce.
const float kModelSunLight = 1.15f;
const float kModelSkyLight[3] = {0.16f, 0.17f, 0.19f};
const float kModelGroundLight[3] = {0.30f, 0.27f, 0.23f};
// The tone map: linear up to the knee, then a shoulder that nears 1 and
// never reaches it, the slope unbroken: with t = (x - k) / (1 - k),
// y = k + (1 - k) t / (1 + t). A white diffuse surface facing the default
// light gets about 1.32, shown at 244 of 255; one in its own shadow facing
// up, the sky's 0.16-0.19 (about 120 of 255).
const float kModelToneKnee = 0.7f;
// The ground's surface: rough, so the light's highlight on it is a broad sheen.
const float kModelGroundRoughness = 0.85f;

// The light: this high above the ground and this far round from the camera's
// side (to its left), so the model's shadow falls on the ground beside it,
// towards the back right, in view.
const double kModelLightElevationDegrees = 55.0;
const double kModelLightAzimuthDegrees = 50.0;
// How far from what it lights the light starts, in radii of the sphere round
// the model and its shadow: far enough that its view is nearly parallel.
const double kModelLightDistanceRadii = 3.0;
// It never goes lower than this, or the shadow would run off to the horizon.
const double kModelLightMinElevationDegrees = 8.0;
// The light's view holds the model's shadow as far as this many times each
// point's distance from the light; a point nearly as high as the light casts
// its shadow farther, towards the horizon, where the map's texels would be
// spread too thin.
const double kModelMaxShadowStretch = 4.0;

// Multisampling on a GPU: smooth edges. Not on Mesa's llvmpipe, where it
// made some frames fifteen to two hundred times slower (ModelWindow.cpp).
const int kModelMultisamples = 4;
// Anisotropic filtering of the ground texture (with its mipmaps): no moire
// where the ground runs off into the distance.
const float kModelMaxAnisotropy = 8.0f;

// ---- model mode's controls, per second while held, per pixel of dragging ----

const double kModelOrbitDegreesPerPixel = 0.4;
const double kModelOrbitDegreesPerSecond = 90.0;
// One notch of the wheel brings the camera this fraction of the way closer.
const double kModelWheelZoom = 0.12;
// Two fingers spread (or pinched) by the touch surface's whole size zoom
// as this many notches of the wheel towards (or away from) the model.
const double kModelPinchNotchesPerSpan = 20.0;
// + and - zoom by this factor per second.
const double kModelZoomPerSecond = 2.0;
// The light keys move it this many model radii per second, and turn it
// round the model this many degrees per second.
const double kModelLightMoveRadiiPerSecond = 1.0;
const double kModelLightTurnDegreesPerSecond = 45.0;
// Frames come no closer than this (60 a second); with nothing moving, no
// frame is drawn at all and the viewer waits for input.
const uint32_t kModelFramePeriodMs = 16;

// While the camera or the light moves, a model of more triangles than
// this many per pixel drawn is drawn from a lighter copy of about that
// many, in both passes; the full model again once nothing has moved for
// kModelLodSettleMs (a wake-up, not a busy wait), so that every still
// picture is the full one. Dragging a generated scene of a million
// triangles on llvmpipe (2 cores, shared) at 1024 x 768: 436 ms a frame
// with the full model, 233 ms with a copy of 78 thousand drawn at the
// window's size (a copy of 7.8 thousand was no faster there: its pixels
// were the cost), 127-135 ms with a copy of 19.6 thousand drawn at half
// the width and height (kModelMovingPixelScale); f3d's drag frame 229 ms.
const double kModelLodTrianglesPerPixel = 0.1;
const uint32_t kModelLodSettleMs = 100;
// A model of up to this many triangles per pixel drawn is drawn whole while
// moving, at the moving frame's pixels, rather than simplified: frames stay
// near 100 ms at 1024 x 768 on llvmpipe, and thin parts keep their shape.
// The CAD engine of 110 thousand triangles (0.56 per pixel of a 512 x 384
// moving frame) melted its fins in a copy of 18 %; dragged whole it drew
// in 100 ms a frame, 156 ms at the window's full size (a loaded machine).
const double kModelWholeWhileMovingTrianglesPerPixel = 0.6;
// On a software renderer the copy is drawn at this fraction of the
// window's width and height, stretched over it: the copy of a million
// triangles dragged took 257 ms a frame in a 1024 x 768 window, 75 ms in
// a 512 x 384 one. Not on a GPU, whose pixels cost little (and whose
// window may be multisampled, which a stretched frame cannot be drawn
// into).
const double kModelMovingPixelScale = 0.5;
// Each material keeps at least this many triangles in the copy (all of
// them when it has fewer), so that none goes missing while moving.
const long kModelLodPartTriangles = 64;
// Parts up to this many triangles are simplified edge by edge, keeping
// the shape closely; larger ones by the grid: edge by edge took 2 s for a
// million triangles (the thumbnailer's measure), the grid 0.9 s with the
// welding on a loaded machine, on the copy's thread.
const long kModelLodCarefulTriangles = 300000;

// T spins the model round its up axis at this many degrees per second (a
// turn in 12 s: slow enough to follow its shadow).
const double kModelSpinDegreesPerSecond = 30.0;

// ---- turntables: a model turning once round its up axis, as an animation ----

// 72 frames over 6 s: a turn of 5 degrees a frame at 12 frames a second,
// smooth enough for a shop page and small enough for a README.
const int kTurntableFrames = 72;
const double kTurntableSeconds = 6.0;
const int kTurntableWidth = 640;
const int kTurntableHeight = 480;
// The most frames and the longest turn asked for on the command line.
const int kTurntableMaxFrames = 3600;
const double kTurntableMaxSeconds = 3600.0;
// Several models in one command: in an output name, what stands for each
// model's file name without its extension; in an output folder, each model's
// picture is a PNG and its turntable the recommended animation, WebP.
const char* const kViewModelNamePattern = "%n";
const char* const kViewFolderScreenshotExtension = ".png";
const char* const kViewFolderTurntableExtension = ".webp";
// Lossy WebP at quality 80 keeps the shading and the shadow's edge; method
// 4 of libwebp's 0 (fastest) to 6 (smallest) halves the time of its default
// for a file a few percent larger.
const float kTurntableWebpQuality = 80.0f;
const int kTurntableWebpMethod = 4;
// libimagequant's speed from 1 (best palette) to 10 (fastest): 8 took a
// 240 x 160 frame 70 ms where 4 took 390, and kept more of a grey ramp's
// levels (94 against 87 of 121; test_animation.cpp). Full dithering
// spreads the shadow's greys over the palette's few.
const int kTurntableGifQuantizerSpeed = 8;
const float kTurntableGifDithering = 1.0f;

// ---- vantrel-view's waits: each has a limit, so no run can hang ----

// A child asked to end (a signal passed on to the converter or the viewer)
// has this long to do so before it is killed: the converter removes its
// temporary file and the viewer closes its window well within it.
const int kViewChildStopSeconds = 5;
// The private Xvfb names its display within a second or two; a minute
// covers a machine busy with other work.
const int kViewXvfbStartSeconds = 60;
// Another run making the same scene holds its lock this long at most before
// this run makes its own in a private temporary folder instead of waiting
// on: ten minutes is far more than converting a model of millions of
// triangles takes.
const int kViewLockWaitSeconds = 600;
// The longest list of the files a model uses (kUsedFilesName) that is read:
// thousands of textures' paths.
const size_t kViewUsedFilesBytesMax = 1 << 20;

// ---- vantrel-view's scene cache ----

// The cache is kept under this many bytes (as du counts them) unless
// VANTREL_CACHE_MAX or --cache-max says otherwise: a gigabyte holds some
// three hundred small models, or a few of millions of triangles, while
// staying small beside what a home folder holds.
const uint64_t kViewCacheMaxBytes = 1ull << 30;
// A temporary folder of an earlier version's run (its name says nothing of
// the scene it was for) untouched this long belongs to no run any more: an
// hour is far more than converting any model takes.
const int kViewStaleMakingSeconds = 3600;
// A run's private folder (vantrel-view's, vantrel-thumbnail's) without its
// lock file this long after it was last changed belongs to no run: one
// being made gets its lock file at once, a minute is far more than that.
const int kRunFolderUnlockedSeconds = 60;
// The largest file shared between scenes that is read to compare it with
// the shared copy (tex2.bmp is 3 MiB; a --texture image is made that size).
const size_t kViewSharedFileMaxBytes = 64u << 20;

// ---- progress of a conversion on a terminal ----

// vantrel-view shows a conversion's progress only once it has run this
// long: a quicker one would flash a line too short to read.
const int kViewProgressDelayMs = 500;
// The converter looks at the importing child's progress this often while
// it waits for its answer: ten times a second reads as smooth, and costs
// nothing beside the import.
const int kConvertProgressPollMs = 100;

// ---- vantrel-thumbnail: pictures for a file manager ----

// The whole thumbnail, conversion and drawing, is given this long: a file
// manager waits on it, and a model that takes longer (or an importer that
// hangs on a hostile file) gets no thumbnail rather than a stuck one. A
// million-triangle model takes about a second.
const int kThumbnailSeconds = 10;
// Address space of the thumbnailer and of each program it runs: a 4-million-
// triangle model converts and draws within it; an importer that balloons on
// a hostile file is stopped by it instead of the desktop's memory.
const uint64_t kThumbnailMemoryBytes = 1ull << 30;
// A model of more triangles than kThumbnailTrianglesPerPixel for each of the
// thumbnail's pixels (131,072 at 256 x 256) is simplified for it: more would
// be finer than the pixels show. The viewer draws a million-triangle model
// made so in 0.43 s against 1.06 s for the whole (256 x 256, load 6), and the
// simplification takes 0.25 s. Never more than kThumbnailTriangleBudget,
// which the viewer draws within kThumbnailMemoryBytes (at four million its
// peak is 1 GB).
const double kThumbnailTrianglesPerPixel = 2.0;
const uint64_t kThumbnailTriangleBudget = 2000000;
// Models up to this many triangles are simplified carefully (edges
// collapsed where the shape changes least: a finned engine keeps its fins),
// larger ones by merging vertices in a grid, over ten times quicker (a
// million triangles: 2 s against 0.13 s).
const uint64_t kThumbnailCarefulTriangles = 300000;
// The largest side a thumbnail may be asked for: file managers ask for 128,
// 256, 512 or 1024 pixels.
const int kThumbnailMaxSize = 4096;

// ---- a model's own looks (Materials.bin and its textures) ----

// More materials than any real model has (a game level has a few hundred);
// a count beyond it is a damaged file, not a model.
const uint32_t kMaterialsMax = 65536;
// A texture file name, and the longest a file system takes.
const uint32_t kMaterialNameMax = 255;
// Bounds of a material's fields in Materials.bin; beyond them a file is
// damaged (refused, not clamped). Emission is glTF's factor times
// KHR_materials_emissive_strength, which real files keep in the tens.
const float kEmissiveMax = 1000.0f;
const float kNormalScaleMax = 100.0f;     // |normal scale|
const float kTextureTransformMax = 1e6f;  // |offset|, |scale| and |rotation| of a texture transform
// A material's roughness when its file gives neither one nor a shininess:
// glTF's default is 1, but a model without a word on it is more often
// plastic or paint than chalk.
const float kDefaultRoughness = 0.6f;
// Every texture of a model together, in bytes on the driver (RGBA, with
// mipmaps a third more): larger ones are scaled down, halving the largest
// first, so that a model of many 8k textures still fits a small machine.
const uint64_t kModelTextureBytesMax = 512ull << 20;
// Texture files read for a model: larger PNG files are not decoded.
const uint64_t kModelTextureFileMax = 256ull << 20;

// The importing process takes blocks of this size or more straight from the
// system and gives them back when freed: left to itself, the allocator raises
// this threshold as arrays grow and keeps freed arrays in its heaps, where
// they still count as the process's memory (19 MB of 120 at a million
// triangles of OBJ).
const int kImporterMmapBytes = 256 << 10;

// ---- the converter's own model readers (OBJ, STL) ----

// Text models are read in pieces of this size, each split at line ends among
// the threads: large enough that starting the threads costs nothing beside
// the parsing, small enough that the piece and its parsed numbers stay a
// small share of a conversion's memory (the whole file is never held): at a
// million triangles of OBJ, 4 MB instead of 8 took the conversion's peak from
// 94 to 87 MB, and 2 MB to 84 MB, the parse as fast.
const uint64_t kTextChunkBytes = 2ull << 20;
// A PLY body is read a window of this size at a time: large enough that the
// reads cost nothing beside the numbers, small beside the mesh it makes.
const uint64_t kPlyWindowBytes = 1ull << 20;
// A PLY header ends within this many bytes of the start, or the file is none.
const uint64_t kPlyHeaderMax = 1ull << 20;
// A line longer than this is a damaged file, not a model (the longest real
// ones are polygons of a few thousand corners); it is refused rather than
// read into an ever larger buffer.
const uint64_t kTextLineMax = 64ull << 20;
// Binary STL facets are read this many at a time (50 bytes each).
const uint64_t kStlFacetsPerRead = 1u << 16;
// The importing process parses with at most this many threads: more than the
// machines it runs on have cores, fewer than would make their stacks count.
const unsigned kParseThreadsMax = 16;
// An OBJ's material library larger than this is not read (the model keeps
// the library's default looks): real ones are a few kilobytes.
const uint64_t kMaterialLibraryMax = 64ull << 20;

#endif
