// Model mode's surfaces in OpenGL: before each object is drawn, in either
// pass, its material's factors, textures, sides and transparency are set
// (through the renderer's per-object hook); and the order of the scene
// pass, see-through objects last, farthest first.
#ifndef VANTREL_MODELSURFACES_H
#define VANTREL_MODELSURFACES_H

#include <string>
#include <vector>

#include "CpGl.h"
#include "ModelLooks.h"

// Gives each of the renderer's objects its surface: with the model's looks,
// object k is drawn with run k's material and `textures`; without, the model
// (object 0) with the default material on tex2.bmp's colour; the ground, the
// last object when there is one, rough on its texture. A point cloud
// (`pointSize`, its points' diameter, above 0) is object 0 alone, with the
// first material: its points are drawn round, that size in the picture
// and in the shadow map alike. The renderer keeps what the hooks need.
void AttachSurfaces(CCpGl& gl, const SModelLooks& looks, const std::vector<SMaterialTextures>& textures,
                    bool ground, float pointSize = 0);

// Orders the scene pass for the camera as it is: opaque objects in their
// order, then see-through ones from the farthest to the nearest (by the
// centres of their triangles).
void OrderSurfaces(CCpGl& gl);

// A model shader's text for these looks: with NORMAL_MAPS defined (after
// its #version line) when a material has a normal texture, so that a
// model without any never pays for the tangents.
std::string ShaderFor(const char* text, const SModelLooks& looks);

// The matrix, column by column as OpenGL takes it, that applies a texture
// transform (glTF's, whose v runs down an image) to texture coordinates
// whose v runs up it, as OpenGL's and World.obj's do.
void TextureTransformMatrix(const STextureUse& use, float out[9]);

#endif
