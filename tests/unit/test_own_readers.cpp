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

#include "Config.h"
#include "Convert.h"
#include "OwnLooks.h"
#include "Readers.h"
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
  ExpectSameNumbers(ours.vNormals, library.vNormals, "normals");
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
    const SMeshMaterial &a = ours.vMaterials[m], &b = library.vMaterials[m];
    EXPECT_EQ(a.fMetallic, b.fMetallic);
    EXPECT_EQ(a.fRoughness, b.fRoughness);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.fEmissive[k], b.fEmissive[k]);
    EXPECT_EQ(a.fNormalScale, b.fNormalScale);
    for (int slot = 0; slot < kTextureSlots; ++slot) EXPECT_EQ(a.iTextures[slot], b.iTextures[slot]) << slot;
  }
  ASSERT_EQ(ours.vTextures.size(), library.vTextures.size());
  for (size_t t = 0; t < ours.vTextures.size(); ++t) {
    EXPECT_EQ(ours.vTextures[t].dwWidth, library.vTextures[t].dwWidth);
    EXPECT_EQ(ours.vTextures[t].dwHeight, library.vTextures[t].dwHeight);
  }
  EXPECT_EQ(ours.vTexturePixels, library.vTexturePixels);
}

enum EExpected { kSame, kHandedOver, kOnlyOurs };

struct SRealFile {
  const char* pName;
  EExpected eExpected;  // the library's result, the file left to it, or read by ours alone
};

// The set's OBJ and STL files: groups, materials from MTL files (a library
// named after the groups, names with spaces, a material the MTL lacks),
// textures, vertex colours, quads, comments, a last line without its end;
// binary and text STL, several solids. Those our readers leave to the library
// must be left, and the one the library refuses (a solid without facets
// beside one with) is read by ours.
const SRealFile kRealFiles[] = {
    {"OBJ/box.obj", kSame},
    {"OBJ/box_mat_with_spaces.obj", kSame},
    {"OBJ/box_without_lineending.obj", kSame},
    {"OBJ/cube_mtllib_after_g.obj", kSame},
    {"OBJ/cube_usemtl.obj", kSame},
    {"OBJ/cube_with_vertexcolors.obj", kSame},
    {"OBJ/cube_with_vertexcolors_uni.obj", kSame},
    {"OBJ/empty_mat.obj", kSame},
    {"OBJ/multiple_spaces.obj", kSame},
    {"OBJ/regr01.obj", kSame},
    {"OBJ/regr_3429812.obj", kSame},
    {"OBJ/spider.obj", kSame},
    {"OBJ/WusonOBJ.obj", kSame},
    {"OBJ/concave_polygon.obj", kHandedOver},  // a polygon of 64 corners
    {"OBJ/testmixed.obj", kHandedOver},        // lines and points
    {"OBJ/box_longline.obj", kHandedOver},     // a polygon of 468 corners
    {"OBJ/box_UTF16BE.obj", kHandedOver},      // UTF-16 text
    {"OBJ/number_formats.obj", kHandedOver},   // "3.1+e2", which the library reads as 3.1
    {"STL/Spider_ascii.stl", kSame},
    {"STL/Spider_binary.stl", kSame},
    {"STL/Wuson.stl", kSame},
    {"STL/sphereWithHole.stl", kSame},
    {"STL/triangle.stl", kSame},
    {"STL/triangle_with_two_solids.stl", kSame},
    {"STL/triangle_with_empty_solid.stl", kOnlyOurs},
    {"STL/3DSMaxExport.STL", kSame},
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
    EXPECT_EQ(handOver, f.eExpected == kHandedOver);
    if (f.eExpected == kHandedOver) continue;
    EXPECT_EQ(read, 1) << ourError;
    const int libraryRead = ImportWithLibrary(path, library, libraryNotes, libraryError);
    if (f.eExpected == kOnlyOurs) {
      EXPECT_EQ(libraryRead, 0);
      EXPECT_EQ(ours.vIndices.size(), 3u);
      continue;
    }
    EXPECT_EQ(libraryRead, 1) << libraryError;
    if (read != 1) continue;
    ExpectSameMesh(ours, library);
    EXPECT_EQ(ourNotes, libraryNotes);
  }
}

// Reads `path` with our reader into `ours`, without handing it over to the
// library, and with the library into `library`: both must give the same.
void ReadAsTheLibraryDoes(const std::string& path, SWorldMesh& ours, SWorldMesh& library) {
  std::vector<std::string> notes;
  std::string error;
  bool handOver = true;
  ASSERT_EQ(ReadOwn(path, ours, notes, handOver, error), 1) << error;
  EXPECT_FALSE(handOver);
  ASSERT_EQ(ImportWithLibrary(path, library, notes, error), 1) << error;
  ExpectSameMesh(ours, library);
}

// `path` read as users read it, through the confined child, gives `library`.
void ExpectTheChildGives(const std::string& path, const SWorldMesh& library) {
  SWorldMesh imported;
  std::string error;
  ASSERT_EQ(ImportModel(path, imported, error), 1) << error;
  ExpectSameMesh(imported, library);
}

// A file of several pieces, each split among the threads: quads and
// triangles, negative and positive indices reaching back across pieces,
// texture coordinates on some faces, groups and materials switching.
// Large enough for three pieces.
std::string PiecesObj() {
  std::string s = "mtllib m.mtl\n";
  char line[160];
  const int grid = 600;  // vertices a row
  for (int row = 0; row < grid; ++row) {
    for (int col = 0; col < grid; ++col) {
      std::snprintf(line, sizeof line, "v %d.%03d %d.25 %g\n", col, row % 1000, row,
                    0.001 * ((row * 7 + col) % 13));
      s += line;
    }
    std::snprintf(line, sizeof line, "vt %g %g\n", row / 600.0, 0.5);
    s += line;
    if (row == 0) continue;
    if (row % 97 == 0) s += "g part" + std::to_string(row / 97) + "\n";
    if (row % 41 == 0) s += std::string("usemtl ") + (row % 2 ? "red" : "blue") + "\n";
    for (int col = 0; col + 1 < grid; ++col) {
      const int a = (row - 1) * grid + col + 1, b = a + 1, c = a + grid, d = c + 1;
      if (col % 3 == 0)
        std::snprintf(line, sizeof line, "f %d %d %d %d\n", a, b, d, c);
      else if (col % 3 == 1)
        std::snprintf(line, sizeof line, "f %d/-1 %d/-1 -%d/-1\n", a, b, grid - col);
      else
        std::snprintf(line, sizeof line, "f -%d//1 %d//1 -%d//1\n", grid * 2 - col, d, grid - col);
      s += line;
    }
  }
  return s;
}

TEST(OwnReaders, FilesOfManyPiecesGiveWhatTheLibraryGives) {
  ScratchDir dir;
  const std::string obj = PiecesObj();
  ASSERT_GT(obj.size(), 2 * kTextChunkBytes);
  dir.Write("m.obj", obj);
  dir.Write("m.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\nd 0.5\n");
  SWorldMesh ours, library;
  ASSERT_NO_FATAL_FAILURE(ReadAsTheLibraryDoes("m.obj", ours, library));
  // Its threads are allowed in the child.
  ExpectTheChildGives("m.obj", library);
}

// A binary STL of a grid, its facets row by row: more than two of the
// reader's blocks, with vertices shared across the blocks' edges.
std::string GridBinaryStl(int columns, int rows) {
  std::string s(80, ' ');
  const uint32_t facets = 2u * (uint32_t)columns * (uint32_t)rows;
  s.append((const char*)&facets, 4);
  const uint16_t attribute = 0;
  const auto corner = [](int c, int r, float* at) {
    at[0] = (float)c;
    at[1] = 0.01f * (float)((r * 7 + c) % 5);
    at[2] = (float)r;
  };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const int corners[2][3][2] = {{{c, r}, {c, r + 1}, {c + 1, r}},
                                    {{c + 1, r}, {c, r + 1}, {c + 1, r + 1}}};
      for (const auto& triangle : corners) {
        float facet[12] = {0, 1, 0};
        for (int k = 0; k < 3; ++k) corner(triangle[k][0], triangle[k][1], &facet[3 + 3 * k]);
        s.append((const char*)facet, sizeof facet);
        s.append((const char*)&attribute, 2);
      }
    }
  return s;
}

TEST(OwnReaders, BinaryStlOfManyBlocksGivesWhatTheLibraryGives) {
  const int columns = 300, rows = 230;
  ASSERT_GT(2u * columns * rows, 2 * kStlFacetsPerRead);
  ScratchDir dir;
  dir.Write("grid.stl", GridBinaryStl(columns, rows));
  SWorldMesh ours, library;
  ASSERT_NO_FATAL_FAILURE(ReadAsTheLibraryDoes("grid.stl", ours, library));
  EXPECT_EQ(ours.vVertices.size() / 3, (size_t)(columns + 1) * (rows + 1));
  // Its threads read the next block in the child.
  ExpectTheChildGives("grid.stl", library);
}

// A broken or hostile file, written by the test, read as users read it:
// through the importing child. `sLine` is the error after "DIR/NAME: ", or
// for a file that reads, empty; `sNote` a note the reading must give.
struct SHostileFile {
  const char* pName;
  const char* pFile;
  std::string sBytes;
  std::string sLine;
  std::string sNote;
};

std::string BinaryStl(uint32_t claimed, uint32_t facets, uint16_t attribute = 0) {
  std::string s(80, ' ');
  s.append((const char*)&claimed, 4);
  for (uint32_t f = 0; f < facets; ++f) {
    const float r[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, (float)f};
    s.append((const char*)r, sizeof r);
    s.append((const char*)&attribute, 2);
  }
  return s;
}

const std::string kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

std::vector<SHostileFile> HostileFiles() {
  return {
      {"a binary STL cut short", "m.stl", BinaryStl(10, 5).substr(0, 84 + 50 * 5 - 7),
       "cannot read the model: neither text starting with \"solid\" nor a binary STL (10 facets need 584 "
       "bytes, "
       "the file has 327)",
       ""},
      {"a facet count beyond the file", "m.stl", BinaryStl(0xffffffffu, 1),
       "cannot read the model: neither text starting with \"solid\" nor a binary STL (4294967295 facets need "
       "214748364834 bytes, the file has 134)",
       ""},
      {"a binary STL of no facets", "m.stl", BinaryStl(0, 0), "the model has no triangles", ""},
      {"a text STL without endsolid", "m.stl",
       "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 "
       "0\nendloop\nendfacet\n",
       "", ""},
      {"an OBJ index 0", "m.obj", kTriangle + "f 0 1 2\n",
       "cannot read the model: face 0 names vertex 0, but 3 are defined before it", ""},
      {"an OBJ index past the vertices", "m.obj", kTriangle + "f 1 2 4\n",
       "cannot read the model: face 0 names vertex 4, but 3 are defined before it", ""},
      {"an OBJ index before the first vertex", "m.obj", kTriangle + "f 1 2 3\nf -4 1 2\n",
       "cannot read the model: face 1 names vertex -4, but 3 are defined before it", ""},
      {"a huge OBJ index", "m.obj", kTriangle + "f 1 2 99999999999999999999\n",
       "cannot read the model: face 0 names a vertex out of range (an index beyond 32 bits), but 3 are "
       "defined before it",
       ""},
      {"a texture coordinate index past them", "m.obj", kTriangle + "vt 0 0\nf 1/1 2/2 3/1\n",
       "cannot read the model: face 0 names texture coordinate 2, but 1 are defined before it", ""},
      {"a NaN coordinate", "m.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
       "the model has vertex coordinates that are not finite numbers", ""},
      {"an infinite coordinate", "m.stl",
       "solid x\nfacet normal 0 0 1\nouter loop\nvertex 1e39 0 0\nvertex 1 0 0\nvertex 0 1 "
       "0\nendloop\nendfacet\n"
       "endsolid x\n",
       "the model has vertex coordinates that are not finite numbers", ""},
      {"a line longer than the limit", "m.obj",
       kTriangle + "# " + std::string(kTextLineMax, 'x') + "\nf 1 2 3\n",
       "cannot read the model: a line longer than 64 MB", ""},
      {"faces only of two corners", "m.obj", kTriangle + "f 1 2\n", "*", ""},
      {"a material library that is a FIFO", "fifo.obj", "mtllib fifo.mtl\n" + kTriangle + "f 1 2 3\n", "",
       "fifo.mtl\": it is a FIFO, not a regular file"},
      {"a material library linked out of the folder", "link.obj",
       "mtllib link.mtl\n" + kTriangle + "f 1 2 3\n", "", "link.mtl\": it lies outside the model's folder"},
  };
}

TEST(OwnReaders, BrokenAndHostileFilesGiveOneLine) {
  ScratchDir outside;
  outside.Write("secret.mtl", "newmtl a\nKd 1 0 0\n");
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir.Path() + "/fifo.mtl").c_str(), 0600), 0);
  ASSERT_EQ(symlink((outside.Path() + "/secret.mtl").c_str(), (dir.Path() + "/link.mtl").c_str()), 0);
  for (const SHostileFile& c : HostileFiles()) {
    SCOPED_TRACE(c.pName);
    dir.Write(c.pFile, c.sBytes);
    const std::string path = dir.Path() + "/" + c.pFile;
    SWorldMesh mesh;
    std::vector<std::string> notes;
    std::string error;
    const int read = ImportModel(path, SImportOptions(), mesh, notes, error);
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    if (c.sLine.empty()) {
      EXPECT_EQ(read, 1) << error;
    } else {
      EXPECT_EQ(read, 0);
      EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
      if (c.sLine != "*") {
        EXPECT_EQ(error, path + ": " + c.sLine);
      }
    }
    if (!c.sNote.empty()) {
      bool noted = false;
      for (const std::string& note : notes) noted = noted || note.find(c.sNote) != std::string::npos;
      EXPECT_TRUE(noted) << "no note with " << c.sNote;
    }
    unlink(path.c_str());
  }
}

// Facet colours as the library takes them: from facets with the attribute's
// top bit set, red in the high five bits (or the low five after a "COLOR="
// header), the others a grey of 0.6 or the header's colour; a corner at the
// place of an earlier one takes that one's colour.
TEST(OwnReaders, BinaryStlFacetColoursFollowTheLibrarysConventions) {
  ScratchDir dir;
  const uint16_t red31Blue15 = 0x8000 | 31 << 10 | 15;  // red in the high bits
  std::string plain = BinaryStl(2, 0);
  std::string facets = BinaryStl(2, 2, red31Blue15);
  // The first facet without the colour bit.
  facets[84 + 48] = 0, facets[84 + 49] = 0;
  std::string header = facets;
  header.replace(0, 10, "COLOR=\x10\x20\x30\xff", 10);
  struct SColourCase {
    const char* pName;
    std::string sBytes;
    std::vector<uint8_t> vFirst, vLast;  // the colours of the first and last vertex
  } cases[] = {
      {"VisCAM order", facets, {153, 153, 153, 153}, {255, 0, 123, 255}},
      {"after a COLOR= header", header, {0x10, 0x20, 0x30, 0xff}, {123, 0, 255, 255}},
  };
  for (const SColourCase& c : cases) {
    SCOPED_TRACE(c.pName);
    dir.Write("c.stl", c.sBytes);
    SWorldMesh ours, library;
    ASSERT_NO_FATAL_FAILURE(ReadAsTheLibraryDoes("c.stl", ours, library));
    ASSERT_EQ(ours.vColours.size(), 4 * ours.vVertices.size() / 3);
    EXPECT_EQ(std::vector<uint8_t>(ours.vColours.begin(), ours.vColours.begin() + 4), c.vFirst);
    EXPECT_EQ(std::vector<uint8_t>(ours.vColours.end() - 4, ours.vColours.end()), c.vLast);
  }
}

// Each solid of a text STL is a mesh of its own, as the library reads it: a
// corner at the place of one in an earlier solid is a vertex again.
TEST(OwnReaders, TextStlSolidsAreJoinedEachOnItsOwn) {
  ScratchDir dir;
  auto facet = [](const char* a, const char* b, const char* c) {
    return std::string("facet normal 0 0 1\nouter loop\nvertex ") + a + "\nvertex " + b + "\nvertex " + c +
           "\nendloop\nendfacet\n";
  };
  dir.Write("two.stl", "solid a\n" + facet("0 0 0", "1 0 0", "0 1 0") + facet("1 0 0", "1 1 0", "0 1 0") +
                           "endsolid a\nsolid b\n" + facet("0 0 0", "1 0 0", "0 0 1") + "endsolid b\n");
  SWorldMesh ours, library;
  ASSERT_NO_FATAL_FAILURE(ReadAsTheLibraryDoes("two.stl", ours, library));
  EXPECT_EQ(ours.vVertices.size() / 3, 4u + 3u);  // four in the first solid, three in the second
}

}  // namespace
