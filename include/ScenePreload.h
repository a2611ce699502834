// World.obj and tex2.bmp read on a thread of their own from the very start,
// while SDL opens the window and its OpenGL context: the renderer's loader
// then takes what is ready instead of reading the files itself. It prints
// nothing; the loader prints every line where it would have.
#ifndef VANTREL_SCENEPRELOAD_H
#define VANTREL_SCENEPRELOAD_H

// Starts the reading. Without it, or when no thread can be made, the loader
// reads the files itself.
void StartScenePreload();

// Stops the reading and drops what it read, for a start-up that ends early.
void DiscardScenePreload();

#endif
