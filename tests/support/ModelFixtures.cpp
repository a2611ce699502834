/*
 * Builds the test models in memory and writes them out as OBJ. The builders append vertices with
 * `AddVertex`, which returns the new vertex's index, then add triangles by index. `AddQuad` splits
 * a quad into two triangles sharing its a–c diagonal, so both keep the quad's winding.
 * `FixtureMesh` maps a name to one builder with fixed sizes, and `WriteFixtureObj` writes any mesh
 * with a material file beside it.
 */
#include "ModelFixtures.h"

#include <cmath>
#include <fstream>
#include <vector>

#include "Config.h"

const double kFixtureColour[3] = {0.85, 0.22, 0.12};

const SFace kCubeFaces[6] = {
    {{{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}},      // +x
    {{{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}},  // -x
    {{{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}},      // +y
    {{{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},  // -y
    {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},      // +z
    {{{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}},  // -z
};

namespace {

// The new vertex's index is the triple count minus one, so the first vertex is 0.
uint32_t AddVertex(SMesh& mesh, double x, double y, double z) {
  mesh.vVertices.insert(mesh.vVertices.end(), {(float)x, (float)y, (float)z});
  return (uint32_t)(mesh.vVertices.size() / 3 - 1);
}

void AddTriangle(SMesh& mesh, uint32_t a, uint32_t b, uint32_t c) {
  mesh.vIndices.insert(mesh.vIndices.end(), {a, b, c});
}

// Corners a, b, c, d counter-clockwise seen from the side the quad faces.
void AddQuad(SMesh& mesh, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  AddTriangle(mesh, a, b, c);
  AddTriangle(mesh, a, c, d);
}

}  // namespace

// Poles are single vertices, and rings 1 to `rings`−1 have `segments` vertices each. Six rings and
// six segments give 32 vertices and 2×6 + 2×6×4 = 60 triangles; 100 by 200 gives 2×200×99 =
// 39,600.
SMesh SphereMesh(int rings, int segments, double radius) {
  SMesh mesh;
  const uint32_t top = AddVertex(mesh, 0, radius, 0);
  for (int i = 1; i < rings; ++i) {
    const double theta = kPi * i / rings;
    for (int j = 0; j < segments; ++j) {
      const double phi = 2 * kPi * j / segments;
      AddVertex(mesh, radius * std::sin(theta) * std::cos(phi), radius * std::cos(theta),
                radius * std::sin(theta) * std::sin(phi));
    }
  }
  const uint32_t bottom = AddVertex(mesh, 0, -radius, 0);
  // Ring i's vertex j (rings from 1 at the top).
  auto at = [&](int i, int j) { return (uint32_t)(1 + (i - 1) * segments + j % segments); };
  for (int j = 0; j < segments; ++j) {
    AddTriangle(mesh, top, at(1, j + 1), at(1, j));
    for (int i = 1; i + 1 < rings; ++i) AddQuad(mesh, at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
    AddTriangle(mesh, bottom, at(rings - 1, j), at(rings - 1, j + 1));
  }
  return mesh;
}

SMesh BoxMesh(double sizeX, double sizeY, double sizeZ) {
  SMesh mesh;
  const double x0 = -sizeX / 2, x1 = sizeX / 2, z0 = -sizeZ / 2, z1 = sizeZ / 2;
  // Corner k has x1 when bit 0 is set, y = sizeY for bit 1, z1 for bit 2.
  uint32_t v[8];
  // Corner k=6 (bits 1 and 2) is (x0, sizeY, z1); each quad then names four corners sharing one
  // bit.
  for (int k = 0; k < 8; ++k) v[k] = AddVertex(mesh, k & 1 ? x1 : x0, k & 2 ? sizeY : 0, k & 4 ? z1 : z0);
  AddQuad(mesh, v[2], v[6], v[7], v[3]);  // top
  AddQuad(mesh, v[0], v[1], v[5], v[4]);  // bottom
  AddQuad(mesh, v[4], v[5], v[7], v[6]);  // +z
  AddQuad(mesh, v[1], v[0], v[2], v[3]);  // -z
  AddQuad(mesh, v[5], v[1], v[3], v[7]);  // +x
  AddQuad(mesh, v[0], v[4], v[6], v[2]);  // -x
  return mesh;
}

// Reads `BoxMesh`'s index list six at a time, since each quad became triangles a, b, c and a, c,
// d, so d sits at offset 5. Each face gets fresh vertices shared with no other face. `slivers` 8
// gives 17 path points and 16 triangles per face, 96 in all.
SMesh FannedBoxMesh(double size, int slivers) {
  const SMesh box = BoxMesh(size, size, size);
  SMesh mesh;
  const auto at = [&](uint32_t v, int k) { return box.vVertices[3 * v + k]; };
  for (size_t q = 0; q < box.vIndices.size(); q += 6) {
    // BoxMesh's quad a, b, c, d as its triangles a, b, c and a, c, d.
    const uint32_t a = box.vIndices[q], b = box.vIndices[q + 1], c = box.vIndices[q + 2],
                   d = box.vIndices[q + 5];
    const uint32_t apex = AddVertex(mesh, at(a, 0), at(a, 1), at(a, 2));
    std::vector<uint32_t> path;
    for (int k = 0; k <= 2 * slivers; ++k) {
      const uint32_t from = k < slivers ? b : c, to = k < slivers ? c : d;
      // f runs 0 to 7/8 along b→c (with 8 slivers), then 0 to 1 along c→d. The point at k =
      // `slivers` is c itself, and the last point is d.
      const double f = (double)(k < slivers ? k : k - slivers) / slivers;
      path.push_back(AddVertex(mesh, at(from, 0) + f * (at(to, 0) - at(from, 0)),
                               at(from, 1) + f * (at(to, 1) - at(from, 1)),
                               at(from, 2) + f * (at(to, 2) - at(from, 2))));
    }
    for (size_t k = 0; k + 1 < path.size(); ++k) AddTriangle(mesh, apex, path[k], path[k + 1]);
  }
  return mesh;
}

SMesh StripMesh(double sizeX, double sizeZ) {
  SMesh mesh;
  const double x = sizeX / 2, z = sizeZ / 2;
  const uint32_t a = AddVertex(mesh, -x, 0, -z), b = AddVertex(mesh, -x, 0, z);
  const uint32_t c = AddVertex(mesh, x, 0, z), d = AddVertex(mesh, x, 0, -z);
  AddQuad(mesh, a, b, c, d);
  return mesh;
}

SMesh DiscMesh(double sizeX, double sizeZ, int segments) {
  SMesh mesh;
  const uint32_t centre = AddVertex(mesh, 0, 0, 0);
  for (int j = 0; j < segments; ++j) {
    const double a = 2 * kPi * j / segments;
    AddVertex(mesh, sizeX / 2 * std::cos(a), 0, sizeZ / 2 * std::sin(a));
  }
  // Round from +x towards +z is clockwise seen from above.
  for (int j = 0; j < segments; ++j)
    AddTriangle(mesh, centre, (uint32_t)(1 + (j + 1) % segments), (uint32_t)(1 + j));
  return mesh;
}

// Lists only the four general fixtures; "coarse", "fine" and "fanned" are accepted by
// `FixtureMesh` but not listed.
std::vector<std::string> FixtureKinds() { return {"sphere", "tall", "car", "strip"}; }

bool FixtureMesh(const std::string& kind, SMesh& mesh) {
  if (kind == "sphere")
    mesh = SphereMesh(24, 48, 1.0);
  else if (kind == "tall")
    mesh = BoxMesh(0.5, 3.0, 0.4);
  else if (kind == "car")
    mesh = BoxMesh(4.0, 1.0, 1.8);
  else if (kind == "coarse")
    mesh = SphereMesh(6, 6, 1.0);
  else if (kind == "fine")
    mesh = SphereMesh(100, 200, 1.0);  // 39,600 triangles: more than a small window's lighter copy holds
  else if (kind == "fanned")
    mesh = FannedBoxMesh(2.0, 8);
  else if (kind == "strip")
    mesh = StripMesh(4.0, 1.0);
  else
    return false;
  return true;
}

bool WriteFixtureObj(const SMesh& mesh, const std::string& objPath, std::string& error) {
  const size_t slash = objPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : objPath.substr(0, slash + 1);
  const std::string name = objPath.substr(folder.size());
  // At least one character must precede ".obj": "a.obj" passes, ".obj" does not.
  if (name.size() < 5 || name.compare(name.size() - 4, 4, ".obj") != 0) {
    error = objPath + ": the name must end in .obj";
    return false;
  }
  // The library is named after the OBJ's stem and written in the same folder, so the bare name in
  // `mtllib` finds it.
  const std::string library = name.substr(0, name.size() - 4) + ".mtl";
  std::ofstream mtl(folder + library);
  mtl << "newmtl paint\nKd " << kFixtureColour[0] << " " << kFixtureColour[1] << " " << kFixtureColour[2]
      << "\n";
  std::ofstream obj(objPath);
  obj << "mtllib " << library << "\nusemtl paint\n";
  // OBJ indices are 1-based, hence the +1 on each index.
  for (size_t i = 0; i + 2 < mesh.vVertices.size(); i += 3)
    obj << "v " << mesh.vVertices[i] << " " << mesh.vVertices[i + 1] << " " << mesh.vVertices[i + 2] << "\n";
  for (size_t i = 0; i + 2 < mesh.vIndices.size(); i += 3)
    obj << "f " << mesh.vIndices[i] + 1 << " " << mesh.vIndices[i + 1] + 1 << " " << mesh.vIndices[i + 2] + 1
        << "\n";
  // Closing flushes both files, so the stream state checked next includes any write that failed.
  mtl.close();
  obj.close();
  if (!mtl || !obj) {
    error = objPath + ": cannot be written";
    return false;
  }
  return true;
}
