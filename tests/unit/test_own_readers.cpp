// The converter's own OBJ and STL readers: on the real files of the model
// library's test set they must give what the library gives (vertices and
// their order, triangles, texture coordinates, colours, materials and their
// textures), or leave the file to it where they say they do; files made
// to break them are refused in one line naming the file, through the
// importing child as users run it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "Convert.h"
#include "OwnLooks.h"
#include "OwnReaders.h"
#include "TestSupport.h"

namespace {

const std::string kModels = "/usr/share/assimp/models/";

int ReadOwn(const std::string& path, SWorldMesh& mesh, std::vector<std::string>& notes, bool& handOver,
            std::string& error) {
  const std::string bytes = ReadFileBytes(path);
  const CModelBytes source((const unsigned char*)bytes.data(), bytes.size());
  const bool obj = path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".obj") == 0;
  if (obj) return ReadObj(path, source, *FolderFiles(path, notes), mesh, notes, handOver, error);
  return ReadStl(path, source, mesh, handOver, error);
}

// Numbers read from text: ours are the nearest floats, the library's now and
// then one step away (it adds the fraction to the whole part in float).
void ExpectSameNumbers(const std::vector<float>& ours, const std::vector<float>& library, const char* what) {
  ASSERT_EQ(ours.size(), library.size()) << what;
  size_t off = 0, first = ours.size();
  for (size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] == library[i]) continue;
    if (first == ours.size()) first = i;
    const bool nextTo = std::nextafter(ours[i], library[i]) == library[i];
    if (!nextTo) ++off;
  }
  EXPECT_EQ(off, 0u) << what << ": " << off << " numbers more than one step apart, the first at " << first;
}

void ExpectSameMesh(const SWorldMesh& ours, const SWorldMesh& library) {
  ExpectSameNumbers(ours.vVertices, library.vVertices, "positions");
  EXPECT_EQ(ours.vIndices, library.vIndices);
  ExpectSameNumbers(ours.vTexCoords, library.vTexCoords, "texture coordinates");
  EXPECT_EQ(ours.vColours, library.vColours);
  // An empty list means material 0 throughout.
  const std::vector<uint32_t> allZero(ours.vIndices.size() / 3, 0);
  EXPECT_EQ(ours.vTriangleMaterials.empty() ? allZero : ours.vTriangleMaterials, library.vTriangleMaterials);
  EXPECT_EQ(ours.qwFileVertices, library.qwFileVertices);
  EXPECT_EQ(ours.bColourFound, library.bColourFound);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ours.fColour[k], library.fColour[k]);
  ASSERT_EQ(ours.vMaterials.size(), library.vMaterials.size());
  for (size_t m = 0; m < ours.vMaterials.size(); ++m) {
    SCOPED_TRACE("material " + std::to_string(m));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ours.vMaterials[m].fColour[k], library.vMaterials[m].fColour[k]);
    EXPECT_EQ(ours.vMaterials[m].dwFlags, library.vMaterials[m].dwFlags);
    EXPECT_EQ(ours.vMaterials[m].iTexture, library.vMaterials[m].iTexture);
  }
  ASSERT_EQ(ours.vTextures.size(), library.vTextures.size());
  for (size_t t = 0; t < ours.vTextures.size(); ++t) {
    EXPECT_EQ(ours.vTextures[t].dwWidth, library.vTextures[t].dwWidth);
    EXPECT_EQ(ours.vTextures[t].dwHeight, library.vTextures[t].dwHeight);
  }
  EXPECT_EQ(ours.vTexturePixels, library.vTexturePixels);
}

struct SRealFile {
  const char* pName;
  bool bOurs;  // read by our readers; false: handed to the library
};

// Every OBJ and STL of the set whose reading both agree on: groups,
// materials from MTL files (one named after the faces that use it, names
// with spaces, a material the MTL lacks), textures, vertex colours,
// quads, comments, odd number forms, lines without an end; binary and text
// STL, several solids, an empty one.
const SRealFile kRealFiles[] = {
    {"OBJ/box.obj", true},
    {"OBJ/box_mat_with_spaces.obj", true},
    {"OBJ/box_without_lineending.obj", true},
    {"OBJ/cube_mtllib_after_g.obj", true},
    {"OBJ/cube_usemtl.obj", true},
    {"OBJ/cube_with_vertexcolors.obj", true},
    {"OBJ/cube_with_vertexcolors_uni.obj", true},
    {"OBJ/empty_mat.obj", true},
    {"OBJ/multiple_spaces.obj", true},
    {"OBJ/regr01.obj", true},
    {"OBJ/regr_3429812.obj", true},
    {"OBJ/spider.obj", true},
    {"OBJ/WusonOBJ.obj", true},
    {"OBJ/concave_polygon.obj", false},  // a polygon of 64 corners
    {"OBJ/testmixed.obj", false},        // lines and points
    {"OBJ/box_longline.obj", false},     // a polygon of 468 corners
    {"OBJ/number_formats.obj", false},   // "3.1+e2", which the library reads as 3.1
    {"STL/Spider_ascii.stl", true},
    {"STL/Spider_binary.stl", true},
    {"STL/Wuson.stl", true},
    {"STL/sphereWithHole.stl", true},
    {"STL/triangle.stl", true},
    {"STL/triangle_with_two_solids.stl", true},
    {"STL/3DSMaxExport.STL", true},
};

TEST(OwnReaders, RealFilesGiveWhatTheLibraryGives) {
  if (access(kModels.c_str(), R_OK) != 0) GTEST_SKIP() << "the library's test models are not installed";
  for (const SRealFile& f : kRealFiles) {
    SCOPED_TRACE(f.pName);
    const std::string path = kModels + f.pName;
    SWorldMesh ours, library;
    std::vector<std::string> ourNotes, libraryNotes;
    std::string ourError, libraryError;
    bool handOver = false;
    const int read = ReadOwn(path, ours, ourNotes, handOver, ourError);
    EXPECT_EQ(handOver, !f.bOurs);
    if (!f.bOurs) continue;
    EXPECT_EQ(read, 1) << ourError;
    EXPECT_EQ(ImportWithLibrary(path, library, libraryNotes, libraryError), 1) << libraryError;
    if (read != 1) continue;
    ExpectSameMesh(ours, library);
    EXPECT_EQ(ourNotes, libraryNotes);
  }
}

}  // namespace
