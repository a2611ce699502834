// The prepared model kept beside a scene's World.obj: the arrays model mode
// draws (placed vertices, smooth normals, texture coordinates, colours,
// indices) and the placement, written once after they are built and read
// instead of building them again while World.obj and Materials.bin are the
// same files. vantrel-view asks for it in its cache's folders, where a
// model is shown again and again; what is read is checked before use.
#ifndef VANTREL_PREPAREDMODEL_H
#define VANTREL_PREPAREDMODEL_H

#include <cstdint>
#include <string>
#include <vector>

#include "ModelScene.h"

// The key of FOLDER's files now; false when World.obj cannot be looked at.
bool PreparedKeyOf(const std::string& folder, bool ground, SPreparedKey& key);

// Reads FOLDER/Prepared.bin into `prepared` (scene, geometry, and the looks
// from Materials.bin) when it was made from the files `key` names and every
// count, index and number in it checks out; otherwise returns 0 holding
// nothing, and the caller builds the arrays as usual.
int ReadPreparedModel(const std::string& folder, const SPreparedKey& key, SModelPrepared& prepared);

// Writes the built arrays to FOLDER/Prepared.bin under a temporary name,
// renamed when whole, so that a reader sees the old file or the new one.
// Returns 0 (and leaves nothing) when it cannot: a kept copy is optional.
int WritePreparedModel(const std::string& folder, const SPreparedKey& key, const SModelPrepared& prepared);

// The light pass's map for the light as first placed, kept beside
// Prepared.bin (ShadowMap.bin) for models large enough that drawing it is
// a good part of the first frame (kModelKeptShadowMapTriangles): read when
// it was made from the files `key` names, for this very light and at the
// render target's size, else 0; written as Prepared.bin is.
int ReadKeptShadowMap(const std::string& folder, const SPreparedKey& key, const SLightObject& light,
                      std::vector<unsigned char>& rgba);
int WriteKeptShadowMap(const std::string& folder, const SPreparedKey& key, const SLightObject& light,
                       const std::vector<unsigned char>& rgba);

#endif
