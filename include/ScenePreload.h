// World.obj and tex2.bmp read on a thread of their own from the very start,
// while SDL opens the window and its OpenGL context: the renderer's loader
// then takes what is ready instead of reading the files itself. It prints
// nothing; the loader prints every line where it would have.
#ifndef VANTREL_SCENEPRELOAD_H
#define VANTREL_SCENEPRELOAD_H

// Starts the reading. Without it, when no thread can be made, or when an
// address-space limit leaves no room for the reading beside the window's
// start-up, the loader reads the files itself.
void StartScenePreload();

// Stops the reading and drops what it read, for a start-up that ends early.
void DiscardScenePreload();

// Whether World.obj and tex2.bmp in the working folder can be read and
// expanded while the window opens: always without an address-space limit;
// under one, only when what is mapped now, what reading and expanding them
// takes and the window's start-up (kStartUpReserveBytes) fit in it together.
// Otherwise a large scene would take the room the driver needs as it starts,
// and the window would fail where the loader, reading after it, refuses only
// the scene. StartScenePreload starts no thread when they do not fit.
bool SceneFilesFitBesideStartUp();

// Whether an address-space limit leaves room for the window's start-up
// (kStartUpReserveBytes) on top of what is mapped now; always without one.
// The driver dies of SIGSEGV where it runs short while making its context.
bool StartUpFitsAddressSpace();

#endif
