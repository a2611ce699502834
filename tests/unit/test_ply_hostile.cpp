// The converter's own PLY readers against headers and bodies made to
// escape their checks: counts that are not counts (negative, NaN, infinite,
// fractions), elements of empty records with huge counts, lists longer than
// the bytes left. Each file is under 200 bytes and must be refused at once
// in one line; the sanitizer build checks that no value was cast unchecked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Convert.h"

namespace {

// Strips need no more than one coordinate per vertex; the face reader takes
// only vertices of x, y and z.
const std::string kStripHeader = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n";
const std::string kStripList = "element tristrips 1\nproperty list int int vertex_indices\nend_header\n";
const std::string kStripCorners = "0\n1\n2\n";

std::string Strip(const std::string& extraHeader, const std::string& list) {
  return kStripHeader + extraHeader + kStripList + kStripCorners + list;
}

std::string Face(const std::string& faces) {
  return "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n" +
         faces;
}

// A binary strip file whose one list claims `count` items and holds one.
std::string BinaryStripClaiming(uint32_t count) {
  std::string s =
      "ply\nformat binary_little_endian 1.0\nelement vertex 0\nproperty float x\nelement tristrips 1\n"
      "property list uint int vertex_indices\nend_header\n";
  const uint32_t words[2] = {count, 0};
  s.append((const char*)words, sizeof words);
  return s;
}

struct SHostilePly {
  const char* sName;
  bool bStrips;  // read as strips, else as a face list
  std::string sBytes;
  std::string sLine;  // after "m.ply: "
};

TEST(PlyReaders, CountsAndIndicesThatAreNoCountsAreRefused) {
  const SHostilePly cases[] = {
      {"empty records, four billion of them", true, Strip("element nothing 4000000000\n", "4 0 1 2 -1\n"),
       "cannot read the model: element \"nothing\" claims 4000000000 records, more than the file holds"},
      {"empty records, a count of -1", true, Strip("element nothing -1\n", "4 0 1 2 -1\n"),
       "cannot read the model: a PLY element line without a count"},
      {"a strip count of -1", true,
       kStripHeader +
           "element tristrips -1\nproperty list int int vertex_indices\n"
           "end_header\n" +
           kStripCorners,
       "cannot read the model: a PLY element line without a count"},
      {"a count in exponent form", true, Strip("element nothing 1e3\n", "4 0 1 2 -1\n"),
       "cannot read the model: a PLY element line without a count"},
      {"a NaN list length", true, Strip("", "nan 0 1 2\n"),
       "cannot read the model: a list length is missing, not a count, or longer than the file"},
      {"an infinite list length", true, Strip("", "inf 0 1 2\n"),
       "cannot read the model: a list length is missing, not a count, or longer than the file"},
      {"a list length of 2.5", true, Strip("", "2.5 0 1 2\n"),
       "cannot read the model: a list length is missing, not a count, or longer than the file"},
      {"a list longer than the file (text)", true, Strip("", "900 0 1 2\n"),
       "cannot read the model: a list length is missing, not a count, or longer than the file"},
      {"a list longer than the file (binary)", true, BinaryStripClaiming(4000000000u),
       "cannot read the model: a list length is missing, not a count, or longer than the file"},
      {"an infinite strip index", true, Strip("", "3 0 1 inf\n"),
       "cannot read the model: a vertex index out of range (inf)"},
      {"a NaN strip index", true, Strip("", "3 0 nan 2\n"),
       "cannot read the model: a vertex index out of range (nan)"},
      {"an infinite face index", false, Face("3 0 1 inf\n"),
       "cannot read the model: face 0 names vertex inf of 3"},
      {"a NaN face index", false, Face("3 nan 1 2\n"), "cannot read the model: face 0 names vertex nan of 3"},
      {"a huge face index", false, Face("3 0 1 1e300\n"),
       "cannot read the model: face 0 names vertex 1.0000000000000001e+300 of 3"},
  };
  for (const SHostilePly& c : cases) {
    ASSERT_LT(c.sBytes.size(), 200u) << c.sName;
    const unsigned char* bytes = (const unsigned char*)c.sBytes.data();
    SWorldMesh mesh;
    std::string error;
    int read;
    if (c.bStrips) {
      ASSERT_TRUE(IsStripPly(bytes, c.sBytes.size())) << c.sName;
      read = ReadStripPly("m.ply", bytes, c.sBytes.size(), mesh, error);
    } else {
      bool handOver = true;
      read = ReadFacePly("m.ply", bytes, c.sBytes.size(), mesh, handOver, error);
      EXPECT_FALSE(handOver) << c.sName;
    }
    EXPECT_EQ(read, 0) << c.sName;
    EXPECT_EQ(error, "m.ply: " + c.sLine) << c.sName;
  }
}

// The same checks let sound files through: strips with their -1 separators,
// an element of empty records with a count the file can hold.
TEST(PlyReaders, SoundStripsAndEmptyRecordsStillRead) {
  const std::string file = Strip("element nothing 2\n", "8 0 1 2 -1 2 1 0 -1\n");
  SWorldMesh mesh;
  std::string error;
  ASSERT_EQ(ReadStripPly("m.ply", (const unsigned char*)file.data(), file.size(), mesh, error), 1) << error;
  EXPECT_EQ(mesh.vIndices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 0}));
  EXPECT_EQ(mesh.vVertices, (std::vector<float>{0, 0, 0, 1, 0, 0, 2, 0, 0}));
}

}  // namespace
