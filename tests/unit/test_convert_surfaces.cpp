// The file's own surface through the converter as users run it
// (vantrel-convert --materials): its normals, second texture coordinates
// and tangents reach Materials.bin per texture vertex, turned with the model,
// and its materials' physically based fields reach Materials.bin's
// materials. Read back with the viewer's parsers.
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ConvertFixtures.h"
#include "MaterialsFile.h"
#include "ModelSurfaces.h"

namespace {

using namespace convert_test;

// A converted model, World.obj and Materials.bin read back.
struct SConverted {
  SParsedWorld world;
  SMaterials looks;
  SRun run;
};

::testing::AssertionResult Convert(const std::string& model, const std::vector<std::string>& options,
                                   SConverted& out) {
  std::vector<std::string> args = options;
  args.insert(args.end(), {"--materials", "tex2.bmp", model, "World.obj"});
  out.run = RunConvertTool(args);
  if (out.run.status != 0) return ::testing::AssertionFailure() << "the converter failed: " << out.run.err;
  const ::testing::AssertionResult parsed = ParseWorldBytes(ReadFileBytes("World.obj"), out.world);
  if (!parsed) return parsed;
  const std::string bytes = ReadFileBytes("Materials.bin");
  std::string error;
  if (!ParseMaterials((const unsigned char*)bytes.data(), bytes.size(), out.world.triangles.size(),
                      out.world.texVertices.size(), out.looks, error))
    return ::testing::AssertionFailure() << "the viewer refuses Materials.bin: " << error;
  return ::testing::AssertionSuccess();
}

// ---- a cube whose faces each have their own normal ----

// Corner i of the cube has x from bit 0, y from bit 1, z from bit 2; each
// face is a quad of four corners, counter-clockwise from outside, with its
// outward normal.
struct SCubeFace {
  int iCorners[4];
  Vec3 sNormal;
};
const SCubeFace kCubeFaces[6] = {{{0, 2, 3, 1}, {0, 0, -1}}, {{4, 5, 7, 6}, {0, 0, 1}},
                                 {{0, 1, 5, 4}, {0, -1, 0}}, {{2, 6, 7, 3}, {0, 1, 0}},
                                 {{0, 4, 6, 2}, {-1, 0, 0}}, {{1, 3, 7, 5}, {1, 0, 0}}};

// A box longer than it is high, so that the converter's choice of up axis
// and a turn show.
Vec3 CubeCorner(int i) { return {(i & 1) ? 3.0 : 0.0, (i & 2) ? 1.0 : 0.0, (i & 4) ? 2.0 : 0.0}; }

std::string CubeObj() {
  std::string s;
  for (int i = 0; i < 8; ++i) {
    const Vec3 c = CubeCorner(i);
    s += "v " + Num(c[0]) + " " + Num(c[1]) + " " + Num(c[2]) + "\n";
  }
  for (const SCubeFace& f : kCubeFaces)
    s += "vn " + Num(f.sNormal[0]) + " " + Num(f.sNormal[1]) + " " + Num(f.sNormal[2]) + "\n";
  for (int f = 0; f < 6; ++f) {
    s += "f";
    for (int c : kCubeFaces[f].iCorners) s += " " + std::to_string(c + 1) + "//" + std::to_string(f + 1);
    s += "\n";
  }
  return s;
}

std::string CubePly() {
  std::string s =
      "ply\nformat ascii 1.0\nelement vertex 24\nproperty float x\nproperty float y\nproperty float z\n"
      "property float nx\nproperty float ny\nproperty float nz\nelement face 6\n"
      "property list uchar int vertex_indices\nend_header\n";
  for (const SCubeFace& f : kCubeFaces)
    for (int c : f.iCorners) {
      const Vec3 p = CubeCorner(c);
      s += Num(p[0]) + " " + Num(p[1]) + " " + Num(p[2]) + " " + Num(f.sNormal[0]) + " " + Num(f.sNormal[1]) +
           " " + Num(f.sNormal[2]) + "\n";
    }
  for (int f = 0; f < 6; ++f)
    s += "4 " + std::to_string(4 * f) + " " + std::to_string(4 * f + 1) + " " + std::to_string(4 * f + 2) +
         " " + std::to_string(4 * f + 3) + "\n";
  return s;
}

// glTF accessors over one embedded buffer, added one after another.
class CGltfBuffer {
 public:
  // Floats of `type` (VEC2, VEC3, VEC4), `count` of them; the accessor's number.
  int Floats(const std::vector<float>& values, const char* type, size_t width, bool bounds = false) {
    const size_t at = sBytes.size();
    for (float v : values) PutF32(sBytes, v);
    std::string extra;
    if (bounds) {
      std::vector<float> lo(width, 1e30f), hi(width, -1e30f);
      for (size_t i = 0; i < values.size(); ++i) {
        lo[i % width] = std::min(lo[i % width], values[i]);
        hi[i % width] = std::max(hi[i % width], values[i]);
      }
      extra = ",\"min\":[" + List(lo) + "],\"max\":[" + List(hi) + "]";
    }
    return Add(at, 5126, values.size() / width, type, extra);
  }

  int Indices(const std::vector<uint32_t>& values) {
    const size_t at = sBytes.size();
    for (uint32_t v : values) PutU32(sBytes, v);
    return Add(at, 5125, values.size(), "SCALAR", "");
  }

  std::string Json() const {
    return "\"accessors\":[" + sAccessors + "],\"bufferViews\":[" + sViews +
           "],\"buffers\":[{\"byteLength\":" + std::to_string(sBytes.size()) +
           ",\"uri\":\"data:application/octet-stream;base64," + Base64(sBytes) + "\"}]";
  }

 private:
  static std::string List(const std::vector<float>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + Num(v[i]);
    return s;
  }

  int Add(size_t at, int component, size_t count, const char* type, const std::string& extra) {
    const std::string sep = iCount ? "," : "";
    sViews += sep + "{\"buffer\":0,\"byteOffset\":" + std::to_string(at) +
              ",\"byteLength\":" + std::to_string(sBytes.size() - at) + "}";
    sAccessors += sep + "{\"bufferView\":" + std::to_string(iCount) +
                  ",\"componentType\":" + std::to_string(component) + ",\"count\":" + std::to_string(count) +
                  ",\"type\":\"" + type + "\"" + extra + "}";
    return iCount++;
  }

  std::string sBytes, sViews, sAccessors;
  int iCount = 0;
};

// The cube as one glTF mesh of 24 vertices with normals, two texture
// coordinate sets (the second u = corner number, v = face number) and
// tangents (along +x or -x of the face, w alternating by face), drawn
// with `material` (JSON of one material, or empty for none) and `more`
// (other top-level JSON, each entry ending in a comma), placed by `node`,
// the second set's u scaled by `uv1Scale`.
std::string CubeGltf(const std::string& material, const std::string& more = "",
                     const std::string& node = "{\"mesh\":0}", float uv1Scale = 1) {
  std::vector<float> positions, normals, uv0, uv1, tangents;
  std::vector<uint32_t> indices;
  for (int f = 0; f < 6; ++f) {
    const SCubeFace& face = kCubeFaces[f];
    for (int k = 0; k < 4; ++k) {
      const Vec3 p = CubeCorner(face.iCorners[k]);
      positions.insert(positions.end(), {(float)p[0], (float)p[1], (float)p[2]});
      normals.insert(normals.end(), {(float)face.sNormal[0], (float)face.sNormal[1], (float)face.sNormal[2]});
      uv0.insert(uv0.end(), {(float)(k == 1 || k == 2), (float)(k >= 2)});
      uv1.insert(uv1.end(), {uv1Scale * (float)face.iCorners[k], (float)f});
      const float along = face.sNormal[0] != 0 ? 0.0f : 1.0f;
      tangents.insert(tangents.end(), {along, 0, 1 - along, f % 2 ? -1.0f : 1.0f});
    }
    const uint32_t b = (uint32_t)(4 * f);
    indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  }
  CGltfBuffer buffer;
  const int pos = buffer.Floats(positions, "VEC3", 3, true);
  const int nor = buffer.Floats(normals, "VEC3", 3);
  const int t0 = buffer.Floats(uv0, "VEC2", 2);
  const int t1 = buffer.Floats(uv1, "VEC2", 2);
  const int tan = buffer.Floats(tangents, "VEC4", 4);
  const int ind = buffer.Indices(indices);
  const std::string primitive =
      "{\"attributes\":{\"POSITION\":" + std::to_string(pos) + ",\"NORMAL\":" + std::to_string(nor) +
      ",\"TEXCOORD_0\":" + std::to_string(t0) + ",\"TEXCOORD_1\":" + std::to_string(t1) +
      ",\"TANGENT\":" + std::to_string(tan) + "},\"indices\":" + std::to_string(ind) +
      (material.empty() ? "" : ",\"material\":0") + "}";
  return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[" + node +
         "]," + more + (material.empty() ? "" : "\"materials\":[" + material + "],") +
         "\"meshes\":[{\"primitives\":[" + primitive + "]}]," + buffer.Json() + "}";
}

SVec CornerPoint(const SParsedWorld& w, uint32_t v) { return AsVec(w.vertices.at(v)); }

// At every corner of every triangle, the normal Materials.bin holds for
// the corner's texture vertex is the triangle's own (by its winding, in
// the converted world) within `tolerance`.
::testing::AssertionResult NormalsAreTheFaces(const SConverted& c, double tolerance = 1e-5) {
  const SParsedWorld& w = c.world;
  if (c.looks.vNormals.size() != 3 * w.texVertices.size())
    return ::testing::AssertionFailure()
           << c.looks.vNormals.size() / 3 << " normals for " << w.texVertices.size() << " texture vertices";
  for (size_t t = 0; t < w.triangles.size(); ++t) {
    const auto& tri = w.triangles[t];
    const SVec a = CornerPoint(w, tri[0]), b = CornerPoint(w, tri[1]), d = CornerPoint(w, tri[2]);
    const SVec cross = Cross(b - a, d - a);
    const SVec n = (1.0 / Length(cross)) * cross;
    for (int k = 0; k < 3; ++k) {
      const float* got = &c.looks.vNormals[3 * (size_t)w.texTriangles[t][k]];
      const double off = std::fabs(got[0] - n.x) + std::fabs(got[1] - n.y) + std::fabs(got[2] - n.z);
      if (!(off < tolerance))
        return ::testing::AssertionFailure()
               << "triangle " << t << " corner " << k << " has the normal (" << got[0] << ", " << got[1]
               << ", " << got[2] << "), its face (" << n.x << ", " << n.y << ", " << n.z << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// The file's normals come through every reader, stay apart where one
// position has several (the cube's edges), and turn with the model however
// it is placed: up axes that turn it, and --fit, which turns it about the
// vertical and scales it.
TEST(ConvertSurfaces, FileNormalsReachMaterialsTurnedWithTheModel) {
  ScratchDir dir;
  dir.Write("cube.obj", CubeObj());
  dir.Write("cube.ply", CubePly());
  dir.Write("cube.gltf", CubeGltf(""));
  // A node that mirrors the cube, and a turn inside a stretch (the faces
  // then slant): the normals go by the inverse transpose, outward still.
  dir.Write("mirrored.gltf", CubeGltf("", "", "{\"mesh\":0,\"scale\":[-1,1,1]}"));
  dir.Write("stretched.gltf", CubeGltf("", "",
                                       "{\"children\":[1],\"scale\":[3,0.5,1]},"
                                       "{\"mesh\":0,\"rotation\":[0,0.38268343,0,0.92387953]}"));
  const std::vector<std::vector<std::string>> placements = {
      {"--up", "y"}, {"--up", "z"}, {"--up", "-x", "--front", "y"}, {"--fit"}, {"--up", "z", "--fit"}};
  for (const char* model : {"cube.obj", "cube.ply", "cube.gltf", "mirrored.gltf", "stretched.gltf"})
    for (const auto& placement : placements) {
      SCOPED_TRACE(std::string(model) + " " + placement[0] + " " +
                   (placement.size() > 1 ? placement[1] : ""));
      SConverted c;
      ASSERT_TRUE(Convert(model, placement, c));
      EXPECT_EQ(c.world.triangles.size(), 12u);
      EXPECT_TRUE(NormalsAreTheFaces(c));
    }
}

// Second coordinates beyond the range Materials.bin takes are written as
// 0, so that the viewer takes the file (Convert parses it as model mode does).
TEST(ConvertSurfaces, SecondCoordinatesBeyondTheViewersRangeAreZero) {
  ScratchDir dir;
  dir.Write("far.gltf", CubeGltf("", "", "{\"mesh\":0}", 3e37f));
  SConverted c;
  ASSERT_TRUE(Convert("far.gltf", {}, c));
  ASSERT_FALSE(c.looks.vTexCoords1.empty());
  for (size_t i = 0; i < c.looks.vTexCoords1.size(); i += 2) EXPECT_EQ(c.looks.vTexCoords1[i], 0.0f) << i;
}

// A model without normals keeps writing none: the viewer computes them.
TEST(ConvertSurfaces, ModelsWithoutNormalsWriteNone) {
  ScratchDir dir;
  dir.Write("box.obj", BoxAsObj(Box({0, 0, 0}, {1, 2, 3})));
  dir.Write("box.ply", BoxAsAsciiPly(Box({0, 0, 0}, {1, 2, 3})));
  dir.Write("box.gltf",
            BoxesAsGltf({Box({0, 0, 0}, {1, 2, 3})}, {{{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, 0, {}}}));
  for (const char* model : {"box.obj", "box.ply", "box.gltf"}) {
    SCOPED_TRACE(model);
    SConverted c;
    ASSERT_TRUE(Convert(model, {}, c));
    EXPECT_TRUE(c.looks.vNormals.empty());
    EXPECT_TRUE(c.looks.vTangents.empty());
    EXPECT_TRUE(c.looks.vTexCoords1.empty());
  }
}

// A triangle with a colour at each corner, 0.5, 0.25 and 0 in every
// channel, as glTF's COLOR_0 (linear), a text OBJ's and an ASCII PLY's
// (the screen's: the OBJ's 0 to 1, the PLY's bytes).
std::string ColouredTriangle(const std::string& format) {
  const float level[3] = {0.5f, 0.25f, 0.0f};
  if (format == "gltf") {
    CGltfBuffer buffer;
    std::vector<float> colours;
    for (float c : level) colours.insert(colours.end(), {c, c, c, 1});
    const int pos = buffer.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3, true);
    const int col = buffer.Floats(colours, "VEC4", 4);
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}"
           "],"
           "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" +
           std::to_string(pos) + ",\"COLOR_0\":" + std::to_string(col) + "}}]}]," + buffer.Json() + "}";
  }
  const char* corners[3] = {"0 0 0", "1 0 0", "0 1 0"};
  std::string text = format == "obj" ? ""
                                     : "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                                       "property float y\nproperty float z\nproperty uchar red\n"
                                       "property uchar green\nproperty uchar blue\nelement face 1\n"
                                       "property list uchar int vertex_indices\nend_header\n";
  for (int k = 0; k < 3; ++k) {
    const std::string c =
        format == "obj" ? std::to_string(level[k]) : std::to_string((int)(level[k] * 255 + 0.5f));
    text += (format == "obj" ? "v " : "") + std::string(corners[k]) + " " + c + " " + c + " " + c + "\n";
  }
  return text + (format == "obj" ? "f 1 2 3\n" : "3 0 1 2\n");
}

// Vertex colours are kept sRGB-encoded, as the screen shows them: glTF's
// linear ones encoded, the others' as the file gives them.
TEST(ConvertSurfaces, VertexColoursAreKeptEncoded) {
  ScratchDir dir;
  const struct {
    const char* sFormat;
    int iLevels[3];  // each corner's byte, in every channel
  } cases[] = {{"gltf", {188, 137, 0}}, {"obj", {128, 64, 0}}, {"ply", {128, 64, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sFormat);
    const std::string model = std::string("tri.") + c.sFormat;
    dir.Write(model, ColouredTriangle(c.sFormat));
    SConverted out;
    ASSERT_TRUE(Convert(model, {}, out));
    ASSERT_EQ(out.world.texTriangles.size(), 1u);
    ASSERT_EQ(out.looks.vColours.size(), 4 * out.world.texVertices.size());
    std::vector<int> levels;
    for (int k = 0; k < 3; ++k) {
      const unsigned char* rgba = &out.looks.vColours[4 * (size_t)out.world.texTriangles[0][k]];
      EXPECT_TRUE(rgba[0] == rgba[1] && rgba[1] == rgba[2] && rgba[3] == 255) << "corner " << k;
      levels.push_back(rgba[0]);
    }
    std::sort(levels.begin(), levels.end());
    EXPECT_EQ(levels, (std::vector<int>{c.iLevels[2], c.iLevels[1], c.iLevels[0]}));
  }
}

// glTF's second texture coordinates and tangents reach Materials.bin per
// texture vertex: the second set's u names the corner and v the face (as
// World.obj's v, 1 - glTF's), and each tangent lies along its face (turned
// with the model by --up z) with the file's w.
TEST(ConvertSurfaces, GltfSecondCoordinatesAndTangentsFollowTheirCorners) {
  ScratchDir dir;
  dir.Write("cube.gltf", CubeGltf(""));
  for (const char* up : {"y", "z"}) {
    SCOPED_TRACE(std::string("--up ") + up);
    SConverted c;
    ASSERT_TRUE(Convert("cube.gltf", {"--up", up}, c));
    const SParsedWorld& w = c.world;
    ASSERT_EQ(c.looks.vTexCoords1.size(), 2 * w.texVertices.size());
    ASSERT_EQ(c.looks.vTangents.size(), 4 * w.texVertices.size());
    ASSERT_TRUE(NormalsAreTheFaces(c));
    const bool turned = std::string(up) == "z";
    for (size_t t = 0; t < w.triangles.size(); ++t)
      for (int k = 0; k < 3; ++k) {
        const uint32_t tv = w.texTriangles[t][k];
        const float* uv1 = &c.looks.vTexCoords1[2 * (size_t)tv];
        // The corner named by u sits where this corner does (before the turn).
        Vec3 expected = CubeCorner((int)std::lround(uv1[0]));
        if (turned) expected = {expected[0], expected[2], -expected[1]};  // z up, front -y: (x, z, -y)
        const Vec3 got = w.vertices[w.triangles[t][k]];
        for (int a = 0; a < 3; ++a)
          EXPECT_NEAR(got[a], expected[a], 1e-5) << "triangle " << t << " corner " << k;
        const int face = (int)std::lround(1 - uv1[1]);  // World.obj's v is 1 - glTF's, in both sets
        ASSERT_TRUE(face >= 0 && face < 6);
        const float* tangent = &c.looks.vTangents[4 * (size_t)tv];
        const float along = kCubeFaces[face].sNormal[0] != 0 ? 0.0f : 1.0f;
        Vec3 dir3 = {along, 0, 1 - along};
        if (turned) dir3 = {dir3[0], dir3[2], -dir3[1]};
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(tangent[a], dir3[a], 1e-5) << "face " << face;
        EXPECT_EQ(tangent[3], face % 2 ? -1.0f : 1.0f) << "face " << face;
      }
  }
}

// ---- materials ----

// A PNG of 4 x 4 pixels, every one `rgba`.
void WritePng(const std::string& path, uint32_t rgba) {
  std::vector<unsigned char> pixels;
  for (int i = 0; i < 16; ++i)
    pixels.insert(pixels.end(), {(unsigned char)(rgba >> 24), (unsigned char)(rgba >> 16),
                                 (unsigned char)(rgba >> 8), (unsigned char)rgba});
  ASSERT_TRUE(stbi_write_png(path.c_str(), 4, 4, 4, pixels.data(), 16));
}

// A texture transform applied as Materials.bin defines it:
// uv' = T(offset) R(-rotation) S(scale) uv.
std::array<double, 2> Apply(const STextureUse& u, std::array<double, 2> uv) {
  const double x = uv[0] * u.fScale[0], y = uv[1] * u.fScale[1];
  const double c = std::cos(u.fRotation), s = std::sin(u.fRotation);
  return {c * x + s * y + u.fOffset[0], -s * x + c * y + u.fOffset[1]};
}

// glTF's metallic-roughness material, every field away from its default:
// each reaches Materials.bin, each image decoded and written once however
// many slots use it, the texture transform moving World.obj's coordinates
// as glTF's moves its own (World.obj's v is 1 - glTF's).
TEST(ConvertMaterials, GltfMaterialFieldsReachMaterials) {
  ScratchDir dir;
  WritePng("colour.png", 0xff8040ff);
  WritePng("metal.png", 0x0080ffff);
  WritePng("normal.png", 0x8080ffff);
  const std::string transform =
      "\"extensions\":{\"KHR_texture_transform\":{\"offset\":[0.25,0.5],"
      "\"scale\":[2,3],\"rotation\":0.5}}";
  const std::string material =
      "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,0.5,0.25,0.75],\"baseColorTexture\":{\"index\":0},"
      "\"metallicFactor\":0.75,\"roughnessFactor\":0.25,\"metallicRoughnessTexture\":{\"index\":1}},"
      "\"normalTexture\":{\"index\":2,\"scale\":0.5,\"texCoord\":1},\"occlusionTexture\":{\"index\":2,"
      "\"strength\":0.3},\"emissiveFactor\":[1,0.5,0],\"emissiveTexture\":{\"index\":0," +
      transform + "},\"doubleSided\":true,\"alphaMode\":\"BLEND\"}";
  const std::string more =
      "\"extensionsUsed\":[\"KHR_texture_transform\"],\"textures\":[{\"source\":0},{\"source\":1},"
      "{\"source\":2}],\"images\":[{\"uri\":\"colour.png\"},{\"uri\":\"metal.png\"},{\"uri\":\"normal.png\"}]"
      ",";
  dir.Write("cube.gltf", CubeGltf(material, more));
  SConverted c;
  ASSERT_TRUE(Convert("cube.gltf", {}, c));
  ASSERT_GE(c.looks.vMaterials.size(), 1u);  // and the library's stand-in, unused
  const SMaterial& m = c.looks.vMaterials[0];
  const float colour[4] = {1, 0.5f, 0.25f, 0.75f};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(m.fColour[k], colour[k]) << k;
  EXPECT_FLOAT_EQ(m.fMetallic, 0.75f);
  EXPECT_FLOAT_EQ(m.fRoughness, 0.25f);
  const float emissive[3] = {1, 0.5f, 0};
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(m.fEmissive[k], emissive[k]) << k;
  EXPECT_FLOAT_EQ(m.fNormalScale, 0.5f);
  EXPECT_FLOAT_EQ(m.fOcclusionStrength, 0.3f);
  EXPECT_TRUE(m.bDoubleSided);
  EXPECT_FALSE(m.bNormalGreenDown);
  EXPECT_EQ(m.iAlphaMode, kAlphaBlend);
  // Three images, three files: the base colour's is the emission's too, the
  // normals' the occlusion's.
  EXPECT_FALSE(m.sTexture.empty());
  EXPECT_EQ(m.sTextures[kSlotEmissive], m.sTexture);
  EXPECT_EQ(m.sTextures[kSlotOcclusion], m.sTextures[kSlotNormal]);
  std::vector<std::string> names = {m.sTexture, m.sTextures[kSlotMetalRough], m.sTextures[kSlotNormal]};
  for (const std::string& name : names) EXPECT_TRUE(IsMaterialTextureName(name)) << name;
  EXPECT_NE(names[0], names[1]);
  EXPECT_NE(names[1], names[2]);
  EXPECT_NE(names[0], names[2]);
  EXPECT_NE(access("texture-2.png", F_OK), -1);
  EXPECT_EQ(access("texture-3.png", F_OK), -1);
  EXPECT_EQ(m.sUses[kSlotNormal].iTexCoord, 1);
  EXPECT_EQ(m.sUses[kSlotOcclusion].iTexCoord, 0);
  // The base colour has no transform; the emission's moves every point as glTF's does.
  const STextureUse plain;
  const STextureUse& base = m.sUses[kSlotBaseColour];
  EXPECT_EQ(
      std::vector<float>({base.fOffset[0], base.fOffset[1], base.fScale[0], base.fScale[1], base.fRotation}),
      std::vector<float>(
          {plain.fOffset[0], plain.fOffset[1], plain.fScale[0], plain.fScale[1], plain.fRotation}));
  const double cr = std::cos(0.5), sr = std::sin(0.5);
  for (const std::array<double, 2>& g :
       std::vector<std::array<double, 2>>{{0, 0}, {1, 0}, {0.3, 0.8}, {-2, 5}}) {
    // glTF: T(offset) R S uv, R = (cos, sin; -sin, cos).
    const double x = 2 * g[0], y = 3 * g[1];
    const std::array<double, 2> moved = {cr * x + sr * y + 0.25, -sr * x + cr * y + 0.5};
    const std::array<double, 2> ours = Apply(m.sUses[kSlotEmissive], {g[0], 1 - g[1]});
    EXPECT_NEAR(ours[0], moved[0], 1e-5) << g[0] << ", " << g[1];
    EXPECT_NEAR(ours[1], 1 - moved[1], 1e-5) << g[0] << ", " << g[1];
  }
}

// An MTL's classic fields mapped onto metal and roughness as
// docs/materials.md's table says, through our own OBJ reader and through the
// library (a polygon of five corners hands the file to it).
TEST(ConvertMaterials, MtlFieldsAreMappedOntoTheSameModel) {
  ScratchDir dir;
  WritePng("normal.png", 0x8080ffff);
  WritePng("height.png", 0x808080ff);
  WritePng("glow.png", 0xff0000ff);
  dir.Write("m.mtl",
            "newmtl shiny\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 100\nKe 0.2 0.1 0\nd 0.5\nmap_Bump -bm 2 normal.png\n"
            "newmtl matte\nKd 0 1 0\nKs 0 0 0\nNs 100\nbump height.png\n"
            "newmtl metal\nKd 0 0 1\nPr 0.3\nPm 1\nmap_Ke glow.png\n"
            "newmtl plain\nKd 1 1 1\nKs 1 1 1\n");
  const std::string faces =
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 1.5 0\nvt 0 0\nvt 1 0\nvt 1 1\nmtllib m.mtl\n"
      "usemtl shiny\nf 1/1 2/2 3/3\nusemtl matte\nf 1/1 3/3 4/2\nusemtl metal\nf 2/1 3/2 4/3\n"
      "usemtl plain\nf 1/1 2/2 4/3\n";
  dir.Write("own.obj", faces);
  dir.Write("library.obj", faces + "f 1 2 3 5 4\n");
  struct SExpected {
    const char* sName;
    float fMetallic, fRoughness, fEmissive[3], fAlpha, fNormalScale;
    int iAlphaMode;
    bool bNormalMap, bEmissiveMap;
  };
  // Blinn-Phong's exponent n as a perceptual roughness: (2 / (n + 2))^(1/4).
  const float ns100 = (float)std::pow(2.0 / 102.0, 0.25), ns0 = 1;
  const SExpected expected[] = {
      {"shiny", 0, ns100, {0.2f, 0.1f, 0}, 0.5f, 2, kAlphaBlend, true, false},
      {"matte", 0, 1, {0, 0, 0}, 1, 1, kAlphaOpaque, false, false},  // no highlight; heights, not normals
      {"metal", 1, 0.3f, {1, 1, 1}, 1, 1, kAlphaOpaque, false, true},
      {"plain", 0, ns0, {0, 0, 0}, 1, 1, kAlphaOpaque, false, false},
  };
  for (const char* model : {"own.obj", "library.obj"}) {
    SCOPED_TRACE(model);
    SConverted c;
    ASSERT_TRUE(Convert(model, {"--up", "y"}, c));
    // Materials in the library's order: its stand-in first, then the MTL's.
    ASSERT_EQ(c.looks.vMaterials.size(), 5u);
    for (int i = 0; i < 4; ++i) {
      const SExpected& e = expected[i];
      SCOPED_TRACE(e.sName);
      const SMaterial& m = c.looks.vMaterials[(size_t)i + 1];
      EXPECT_FLOAT_EQ(m.fMetallic, e.fMetallic);
      EXPECT_NEAR(m.fRoughness, e.fRoughness, 1e-6);
      for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(m.fEmissive[k], e.fEmissive[k]) << k;
      EXPECT_FLOAT_EQ(m.fColour[3], e.fAlpha);
      EXPECT_EQ(m.iAlphaMode, e.iAlphaMode);
      // The library's reader skips -bm.
      EXPECT_FLOAT_EQ(m.fNormalScale, std::string(model) == "own.obj" ? e.fNormalScale : 1.0f);
      EXPECT_EQ(!m.sTextures[kSlotNormal].empty(), e.bNormalMap);
      EXPECT_EQ(!m.sTextures[kSlotEmissive].empty(), e.bEmissiveMap);
    }
    // The normal map and the glow: the heights are not written.
    EXPECT_NE(access("texture-1.png", F_OK), -1);
    EXPECT_EQ(access("texture-2.png", F_OK), -1);
  }
}

// ---- texture names ----

// A texture named in other letter case than the file beside the model
// (Windows' files) is found, through our OBJ reader and the library alike,
// with one line saying which file was used; never outside the model's
// folder.
TEST(ConvertMaterials, TextureNamesDifferingInCaseAreFoundInTheFolder) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("m", 0755), 0);
  ASSERT_EQ(mkdir("m/tex", 0755), 0);
  WritePng("m/test.png", 0xff0000ff);
  WritePng("m/tex/box.png", 0x00ff00ff);
  WritePng("outside.png", 0x0000ffff);
  const std::string faces =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\nv 0 0 1\nvt 0 0\nvt 1 0\nvt 0 1\n"
      "mtllib m.mtl\nusemtl a\nf 1/1 2/2 3/3\n";
  auto mtl = [](const std::string& texture) { return "newmtl a\nKd 1 1 1\nmap_Kd " + texture + "\n"; };
  auto gltf = [](const std::string& texture) {
    return CubeGltf("{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}}",
                    "\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"" + texture + "\"}],");
  };
  const struct {
    const char* sName;
    std::string sModel, sText, sMtl;
    bool bFound;
    std::string sNote;
  } cases[] = {
      {"our OBJ reader", "m/own.obj", faces, mtl("TEST.PNG"), true,
       "\"TEST.PNG\" is not there; \"test.png\", its name in other letter case, is used"},
      {"the library's OBJ reader", "m/library.obj", faces + "f 1 2 3 4 5\n", mtl("Test.Png"), true,
       "\"Test.Png\" is not there; \"test.png\", its name in other letter case, is used"},
      {"a folder in other case too", "m/cube.gltf", gltf("TEX/Box.PNG"), "", true,
       "\"TEX/Box.PNG\" is not there; \"tex/box.png\", its name in other letter case, is used"},
      {"the name as it is", "m/exact.obj", faces, mtl("test.png"), true, ""},
      {"outside the folder", "m/outside.obj", faces, mtl("../OUTSIDE.PNG"), false,
       "texture \"../OUTSIDE.PNG\" cannot be read"},
      {"no such file in any case", "m/none.obj", faces, mtl("TEST2.PNG"), false, "cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sName);
    dir.Write(c.sModel, c.sText);
    if (!c.sMtl.empty()) dir.Write("m/m.mtl", c.sMtl);
    SConverted converted;
    ASSERT_TRUE(Convert(c.sModel, {"--up", "y"}, converted));
    bool textured = false;
    for (const SMaterial& m : converted.looks.vMaterials) textured = textured || !m.sTexture.empty();
    EXPECT_EQ(textured, c.bFound);
    if (c.sNote.empty()) {
      EXPECT_EQ(converted.run.err.find("letter case"), std::string::npos) << converted.run.err;
    } else {
      EXPECT_NE(converted.run.err.find(c.sNote), std::string::npos) << converted.run.err;
    }
  }
}

}  // namespace

namespace {

// A square sheet facing up (counter-clockwise seen from +y) whose file
// normals all point `normalY`.
std::string SheetObj(int normalY) {
  return "v 0 0 0\nv 0 0 -1\nv 1 0 -1\nv 1 0 0\nvn 0 " + std::to_string(normalY) +
         " 0\nf 1//1 4//1 3//1\nf 1//1 3//1 2//1\n";
}

}  // namespace

// Normals that point into their faces (an exporter's inverted normals on a
// terrain) are turned over to agree with the winding, and the converter
// says so; normals that agree are kept as they are, silently.
TEST(ConvertSurfaces, NormalsPointingIntoTheirFacesAreTurnedOver) {
  const struct {
    int iFileY;
    bool bSaysTurned;
  } cases[] = {{-1, true}, {1, false}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.iFileY);
    ScratchDir dir;
    dir.Write("sheet.obj", SheetObj(t.iFileY));
    SConverted c;
    ASSERT_TRUE(Convert("sheet.obj", {"--up", "y"}, c));
    ASSERT_FALSE(c.looks.vNormals.empty());
    for (size_t i = 0; i < c.looks.vNormals.size(); i += 3) EXPECT_EQ(c.looks.vNormals[i + 1], 1.0f) << i;
    EXPECT_EQ(c.run.out.find("turned over") != std::string::npos, t.bSaysTurned) << c.run.out;
  }
}

// The converter's transform as the viewer applies it (TextureTransformMatrix)
// samples where glTF's own transform does: for every texture vertex,
// glTF's uv' = T(offset) R S uv (R's rows [cos sin; -sin cos], v down the
// image) read through World.obj's v = 1 - glTF's. The two halves were once
// each right alone and turned v twice between them.
TEST(ConvertMaterials, TextureTransformSamplesWhereGltfDoes) {
  const struct {
    const char* sName;
    float fOffset[2], fScale[2], fRotation;
  } cases[] = {
      {"offset in u", {0.5f, 0}, {1, 1}, 0},
      {"offset in v", {0, 0.5f}, {1, 1}, 0},
      {"scale", {0, 0}, {1.5f, 3}, 0},
      {"rotation", {0, 0}, {1, 1}, 0.39f},
      {"all", {-0.2f, -0.1f}, {1.5f, 1.5f}, 0.3f},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.sName);
    ScratchDir dir;
    WritePng("colour.png", 0xff8040ff);
    const std::string material =
        "{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0,\"extensions\":{\"KHR_texture_"
        "transform\":"
        "{\"offset\":[" +
        Num(t.fOffset[0]) + "," + Num(t.fOffset[1]) + "],\"scale\":[" + Num(t.fScale[0]) + "," +
        Num(t.fScale[1]) + "],\"rotation\":" + Num(t.fRotation) + "}}}}}";
    const std::string more =
        "\"extensionsUsed\":[\"KHR_texture_transform\"],\"textures\":[{\"source\":0}],"
        "\"images\":[{\"uri\":\"colour.png\"}],";
    dir.Write("cube.gltf", CubeGltf(material, more));
    SConverted c;
    ASSERT_TRUE(Convert("cube.gltf", {}, c));
    float m[9];
    TextureTransformMatrix(c.looks.vMaterials[0].sUses[kSlotBaseColour], m);
    const double cs = std::cos(t.fRotation), sn = std::sin(t.fRotation);
    ASSERT_FALSE(c.world.texVertices.empty());
    for (const auto& uv : c.world.texVertices) {
      const double u = uv[0], v = 1 - uv[1];  // glTF's own
      const double su = t.fScale[0] * u, sv = t.fScale[1] * v;
      const double gu = cs * su + sn * sv + t.fOffset[0], gv = -sn * su + cs * sv + t.fOffset[1];
      EXPECT_NEAR(m[0] * uv[0] + m[3] * uv[1] + m[6], gu, 1e-4);
      EXPECT_NEAR(m[1] * uv[0] + m[4] * uv[1] + m[7], 1 - gv, 1e-4);
    }
  }
}
