// The converter's own reader of PLY vertex and face lists: for the files it
// takes it must give exactly what the Assimp library gives (vertices, their
// order, triangles and their winding, colour, the file's vertex count);
// files it does not take go to the library; broken ones are refused in one
// line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "Config.h"
#include "Convert.h"
#include "TextParts.h"
#include "TestSupport.h"

namespace {

enum EEncoding { kText, kLittleEndian, kBigEndian };

// A PLY property of the vertex element: its name, its type, and the value
// each vertex gets from its position (x, y, z) and number.
struct SVertexProperty {
  std::string sName;
  std::string sType;
};

struct SPlyModel {
  std::vector<SVertexProperty> vProperties = {{"x", "float"}, {"y", "float"}, {"z", "float"}};
  std::vector<std::array<double, 3>> vPoints;
  std::vector<std::vector<long long>> vFaces;
  std::string sCountType = "uchar";
  std::string sIndexType = "int";
  std::string sListName = "vertex_indices";
  std::string sExtraHeader;  // lines put before end_header
};

void PutBinary(std::string& out, const std::string& type, double v, EEncoding e) {
  unsigned char b[8];
  int size = 4;
  if (type == "float") {
    const float f = (float)v;
    std::memcpy(b, &f, 4);
  } else if (type == "double") {
    std::memcpy(b, &v, 8);
    size = 8;
  } else if (type == "uchar") {
    b[0] = (unsigned char)v;
    size = 1;
  } else if (type == "ushort") {
    const uint16_t s = (uint16_t)v;
    std::memcpy(b, &s, 2);
    size = 2;
  } else if (type == "uint") {
    const uint32_t u = (uint32_t)(long long)v;
    std::memcpy(b, &u, 4);
  } else {
    const int32_t i = (int32_t)v;
    std::memcpy(b, &i, 4);
  }
  for (int i = 0; i < size; ++i) out.push_back((char)b[e == kBigEndian ? size - 1 - i : i]);
}

std::string Text(double v) {
  char s[64];
  std::snprintf(s, sizeof s, "%.9g", v);
  return s;
}

// The value of property `p` for point `n`: x, y, z from the point, any other a small number.
double ValueOf(const SVertexProperty& p, const std::array<double, 3>& point, size_t n) {
  if (p.sName == "x") return point[0];
  if (p.sName == "y") return point[1];
  if (p.sName == "z") return point[2];
  return (double)(n % 200);
}

std::string Write(const SPlyModel& m, EEncoding e) {
  static const char* kFormats[] = {"ascii", "binary_little_endian", "binary_big_endian"};
  std::string s = std::string("ply\nformat ") + kFormats[e] + " 1.0\nelement vertex " +
                  std::to_string(m.vPoints.size()) + "\n";
  for (const SVertexProperty& p : m.vProperties) s += "property " + p.sType + " " + p.sName + "\n";
  s += "element face " + std::to_string(m.vFaces.size()) + "\nproperty list " + m.sCountType + " " +
       m.sIndexType + " " + m.sListName + "\n" + m.sExtraHeader + "end_header\n";
  for (size_t n = 0; n < m.vPoints.size(); ++n) {
    for (const SVertexProperty& p : m.vProperties) {
      const double v = ValueOf(p, m.vPoints[n], n);
      if (e == kText)
        s += Text(v) + " ";
      else
        PutBinary(s, p.sType, v, e);
    }
    if (e == kText) s += "\n";
  }
  for (const std::vector<long long>& f : m.vFaces) {
    if (e == kText) {
      s += std::to_string(f.size());
      for (long long i : f) s += " " + std::to_string(i);
      s += "\n";
      continue;
    }
    PutBinary(s, m.sCountType, (double)f.size(), e);
    for (long long i : f) PutBinary(s, m.sIndexType, (double)i, e);
  }
  return s;
}

// A box from (-1, 2, -3) to (4, 5, 6) as quads, corners numbered by their bits.
SPlyModel QuadBox() {
  SPlyModel m;
  for (int i = 0; i < 8; ++i)
    m.vPoints.push_back({i & 1 ? 4.0 : -1.0, i & 2 ? 5.0 : 2.0, i & 4 ? 6.0 : -3.0});
  m.vFaces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  return m;
}

// Triangles sharing corners written more than once, -0 beside 0, and a
// vertex no face uses.
SPlyModel RepeatedCorners() {
  SPlyModel m;
  m.vPoints = {{0, 0, 0}, {1, 0, 0},       {0, 1, 0}, {9, 9, 9},
               {1, 0, 0}, {-0.0, 1, -0.0}, {1, 1, 0}, {0.5, 0.25, 2}};
  m.vFaces = {{0, 1, 2}, {4, 6, 5}, {0, 7, 1}};
  return m;
}

// Quads the library splits from another corner than the first (an arrow
// head, concave at each of its corners in turn), a flat square, and
// triangles among them that start where the quad before them fans from.
SPlyModel ConcaveQuads() {
  SPlyModel m;
  m.vPoints = {{0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {0, 4, 0}, {2, 2, 1}, {3, 3, 1}};
  m.vFaces = {{0, 1, 2, 3}, {2, 4, 5},    {1, 2, 3, 0}, {2, 3, 0, 1},
              {3, 0, 1, 2}, {0, 1, 4, 5}, {0, 4, 5},    {0, 5, 4}};
  return m;
}

SPlyModel WithScanProperties() {
  SPlyModel m = QuadBox();
  m.vProperties = {{"x", "double"},    {"nx", "float"},   {"y", "double"},
                   {"ny", "float"},    {"z", "double"},   {"red", "uchar"},
                   {"green", "uchar"}, {"blue", "uchar"}, {"confidence", "float"}};
  m.sCountType = "uint";
  m.sIndexType = "uint";
  m.sListName = "vertex_index";
  return m;
}

// A flat grid of quads and triangles, more than one window of the body
// (kPlyWindowBytes) in every encoding, with colours: each point written
// twice, in another colour, and faces naming either copy.
SPlyModel ManyWindows() {
  SPlyModel m = WithScanProperties();
  const int side = 160;
  m.vPoints.clear();
  m.vFaces.clear();
  for (int copy = 0; copy < 2; ++copy)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) m.vPoints.push_back({x * 0.5, y * 0.25, 0});
  auto at = [&](int x, int y, int copy) { return (long long)copy * side * side + y * side + x; };
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x) {
      const int c = (x + y) % 2;
      if ((x + y) % 3 == 0) {
        m.vFaces.push_back({at(x, y, c), at(x + 1, y, 1 - c), at(x + 1, y + 1, c), at(x, y + 1, c)});
      } else {
        m.vFaces.push_back({at(x, y, c), at(x + 1, y, c), at(x + 1, y + 1, 1 - c)});
        m.vFaces.push_back({at(x, y, 1 - c), at(x + 1, y + 1, c), at(x, y + 1, c)});
      }
    }
  return m;
}

struct SAgreeCase {
  const char* pName;
  SPlyModel sModel;
};

std::vector<SAgreeCase> AgreeCases() {
  SPlyModel shortIndices = RepeatedCorners();
  shortIndices.sIndexType = "ushort";
  return {{"quad box", QuadBox()},           {"repeated corners", RepeatedCorners()},
          {"concave quads", ConcaveQuads()}, {"scan properties", WithScanProperties()},
          {"ushort indices", shortIndices},  {"many windows", ManyWindows()}};
}

void ExpectSameMesh(const SWorldMesh& ours, const SWorldMesh& library) {
  EXPECT_EQ(ours.vVertices, library.vVertices);
  EXPECT_EQ(ours.vIndices, library.vIndices);
  EXPECT_EQ(ours.vTexCoords, library.vTexCoords);
  EXPECT_EQ(ours.qwFileVertices, library.qwFileVertices);
  EXPECT_EQ(ours.bColourFound, library.bColourFound);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ours.fColour[k], library.fColour[k]);
  EXPECT_EQ(ours.vColours, library.vColours);
}

int ReadOurs(const std::string& bytes, SWorldMesh& mesh, bool& handOver, std::string& error) {
  return ReadFacePly("m.ply", (const unsigned char*)bytes.data(), bytes.size(), mesh, handOver, error);
}

TEST(FacePly, GivesWhatTheLibraryGivesInEveryEncoding) {
  ScratchDir dir;
  for (const SAgreeCase& c : AgreeCases())
    for (EEncoding e : {kText, kLittleEndian, kBigEndian}) {
      SCOPED_TRACE(std::string(c.pName) + ", encoding " + std::to_string(e));
      const std::string bytes = Write(c.sModel, e);
      dir.Write("m.ply", bytes);
      SWorldMesh ours, library;
      std::vector<std::string> notes;
      std::string error;
      bool handOver = true;
      ASSERT_EQ(ReadOurs(bytes, ours, handOver, error), 1) << error;
      EXPECT_FALSE(handOver);
      ASSERT_EQ(ImportWithLibrary("m.ply", library, notes, error), 1) << error;
      ExpectSameMesh(ours, library);
      SWorldMesh imported;
      ASSERT_EQ(ImportModel("m.ply", imported, error), 1) << error;  // through the child, as users run it
      ExpectSameMesh(imported, library);
    }
}

TEST(FacePly, LeavesOtherPlysToTheLibrary) {
  SPlyModel polygon = RepeatedCorners();
  polygon.vFaces.push_back({0, 1, 6, 7, 2});
  SPlyModel line = RepeatedCorners();
  line.vFaces.push_back({0, 1});
  SPlyModel texture = QuadBox();
  texture.vProperties.push_back({"u", "float"});
  texture.vProperties.push_back({"v", "float"});
  SPlyModel material = QuadBox();
  material.sExtraHeader = "element material 1\nproperty uchar diffuse_red\n";
  SPlyModel textureFile = QuadBox();
  textureFile.sExtraHeader = "comment TextureFile stone.png\n";
  SPlyModel strips = QuadBox();
  strips.sListName = "vertex_indices_of_strips";
  const std::pair<const char*, SPlyModel> cases[] = {{"a pentagon", polygon},
                                                     {"a line", line},
                                                     {"texture coordinates", texture},
                                                     {"a material element", material},
                                                     {"a texture comment", textureFile},
                                                     {"another list", strips}};
  ScratchDir dir;
  for (const auto& c : cases)
    for (EEncoding e : {kText, kLittleEndian}) {
      SCOPED_TRACE(std::string(c.first) + ", encoding " + std::to_string(e));
      const std::string bytes = Write(c.second, e);
      SWorldMesh ours;
      std::string error;
      bool handOver = false;
      EXPECT_EQ(ReadOurs(bytes, ours, handOver, error), 0);
      EXPECT_TRUE(handOver);
      EXPECT_EQ(error, "");
      if (std::string(c.first) != "a pentagon") continue;
      // The whole import still reads it, through the library.
      dir.Write("m.ply", bytes);
      SWorldMesh imported, library;
      std::vector<std::string> notes;
      ASSERT_EQ(ImportWithLibrary("m.ply", library, notes, error), 1) << error;
      ASSERT_EQ(ImportModel("m.ply", imported, error), 1) << error;
      ExpectSameMesh(imported, library);
      EXPECT_EQ(imported.vIndices.size(), 3u * (3 + 3));
    }
}

TEST(FacePly, BrokenFilesAreRefusedInOneLine) {
  SPlyModel negative = RepeatedCorners();
  negative.vFaces[1][2] = -7;
  SPlyModel beyond = RepeatedCorners();
  beyond.vFaces[2][1] = 8;
  SPlyModel unsignedNegative = negative;  // -7 as an unsigned index
  unsignedNegative.sIndexType = "uint";
  const std::string good = Write(RepeatedCorners(), kLittleEndian);
  const size_t body = good.find("end_header\n") + 11;
  std::string claimsMore = Write(RepeatedCorners(), kText);
  claimsMore.replace(claimsMore.find("vertex 8"), 8, "vertex 99999999");
  std::string notNumbers = Write(RepeatedCorners(), kText);
  notNumbers.replace(notNumbers.rfind("3 0 7 1"), 7, "3 0 x 1");
  // Cut short past the first window: a binary body in a record, a text one
  // in a line (its vertex records are 3 doubles, 3 floats and 3 bytes).
  const std::string big = Write(ManyWindows(), kLittleEndian);
  const size_t bigBody = big.find("end_header\n") + 11, record = 39, cut = kPlyWindowBytes * 3 / 2;
  const std::string bigText = Write(ManyWindows(), kText);
  const size_t textBody = bigText.find("end_header\n") + 11,
               lineStart = bigText.find('\n', kPlyWindowBytes + 1000) + 1;
  const long lines = std::count(bigText.begin() + textBody, bigText.begin() + lineStart, '\n');
  ASSERT_GT(big.size(), cut + record);
  ASSERT_LT(lines, 2 * 160 * 160);
  const std::pair<std::string, std::string> cases[] = {
      {Write(negative, kText), "face 1 names vertex -7 of 8"},
      {Write(beyond, kBigEndian), "face 2 names vertex 8 of 8"},
      {Write(negative, kLittleEndian), "face 1 names vertex -7 of 8"},
      {Write(beyond, kLittleEndian), "face 2 names vertex 8 of 8"},
      {Write(unsignedNegative, kLittleEndian), "face 1 names vertex 4294967289 of 8"},
      {good.substr(0, body + 50), "vertex 4 is cut short or not numbers"},
      {good.substr(0, good.size() - 3), "face 2 is cut short or not numbers"},
      {claimsMore, "the header claims more vertices or faces than the file holds"},
      {notNumbers, "face 2 is cut short or not numbers"},
      {big.substr(0, cut),
       "vertex " + std::to_string((cut - bigBody) / record) + " is cut short or not numbers"},
      {bigText.substr(0, lineStart + 4), "vertex " + std::to_string(lines) + " is cut short or not numbers"},
  };
  for (const auto& c : cases) {
    SWorldMesh mesh;
    std::string error;
    bool handOver = true;
    EXPECT_EQ(ReadOurs(c.first, mesh, handOver, error), 0) << c.second;
    EXPECT_FALSE(handOver) << c.second;
    EXPECT_EQ(error, "m.ply: cannot read the model: " + c.second);
  }
}

// Read from the open file, as the importing process reads it: a file that
// shrinks while it is read is cut short where its bytes end, never read
// past them; a FIFO named as a model is refused without waiting for a writer.
TEST(FacePly, FilesThatShrinkOrAreNoFilesAreRefusedInOneLine) {
  ScratchDir dir;
  const std::string big = Write(ManyWindows(), kLittleEndian);
  const size_t body = big.find("end_header\n") + 11, record = 39, left = kPlyWindowBytes + 100;
  ASSERT_GT(big.size(), left + record);
  dir.Write("m.ply", big);
  const std::string path = dir.Path() + "/m.ply";
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(truncate(path.c_str(), (off_t)left), 0);
  SWorldMesh mesh;
  std::string error;
  bool handOver = true;
  EXPECT_EQ(ReadFacePly("m.ply", CModelBytes(fd, big.size()), mesh, handOver, error), 0);
  close(fd);
  EXPECT_FALSE(handOver);
  EXPECT_EQ(error, "m.ply: cannot read the model: vertex " + std::to_string((left - body) / record) +
                       " is cut short or not numbers");

  const std::string fifo = dir.Path() + "/fifo.ply";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ImportModel(fifo, mesh, error), 0);
  EXPECT_EQ(error.rfind(fifo + ": ", 0), 0u) << error;
  EXPECT_NE(error.find("FIFO"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

}  // namespace
