// Small models for model mode's tests, made in the test itself: a sphere, a
// tall thin post, a long low box (a car) and a flat strip lying on the ground.
// Every face is counter-clockwise seen from outside, as the viewer expects.
// No OpenGL and no test framework, so that a helper program can write them too.
#ifndef VANTREL_TESTS_MODEL_FIXTURES_H
#define VANTREL_TESTS_MODEL_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

// Vertices as x, y, z triples and triangles as three indices each.
struct SMesh {
  std::vector<float> vVertices;
  std::vector<uint32_t> vIndices;
};

// A sphere of `radius` round the origin: `rings` bands from pole to pole,
// `segments` round the equator.
SMesh SphereMesh(int rings, int segments, double radius);

// A box standing on y = 0, centred over the origin: `sizeX` by `sizeY` by `sizeZ`.
SMesh BoxMesh(double sizeX, double sizeY, double sizeZ);

// A box of `size` each way standing on y = 0 as BoxMesh's, each face cut as
// CAD exports often cut them: a fan of 2 x `slivers` thin triangles from
// one corner to points along the two far edges (a power of two and a size
// of a few units keep every point exact, so that faces meet at the very
// same positions).
SMesh FannedBoxMesh(double size, int slivers);

// A rectangle in the plane y = 0 facing up, `sizeX` by `sizeZ`: a 2-D mesh
// with no height at all.
SMesh StripMesh(double sizeX, double sizeZ);

// An ellipse in the plane y = 0 facing up, `sizeX` by `sizeZ`, a fan of
// `segments` triangles round its centre: a flat cut-out shape.
SMesh DiscMesh(double sizeX, double sizeZ, int segments);

// A cube's six faces, half-size 1 round the origin, in the order +x, -x,
// +y, -y, +z, -z: each face's corners counter-clockwise seen from outside.
struct SFace {
  float fCorner[4][3];
};
extern const SFace kCubeFaces[6];

// The named fixtures the tests share: "sphere", "tall", "car", "strip", and
// for shading "coarse" (a sphere of six rings and six segments, 60 degrees
// between its faces round it) and "fanned" (FannedBoxMesh(2, 8)).
// False for another name.
bool FixtureMesh(const std::string& kind, SMesh& mesh);
std::vector<std::string> FixtureKinds();

// The colour the fixtures are painted (RGB, 0 to 1): a red far from the
// sky's blue-grey, so that the model's pixels stand out from the background.
extern const double kFixtureColour[3];

// Writes the mesh as a Wavefront OBJ at `objPath` (ending in .obj) with its
// material library beside it, painted kFixtureColour. False, with `error`,
// when a file cannot be written.
bool WriteFixtureObj(const SMesh& mesh, const std::string& objPath, std::string& error);

#endif
