// The converter's point-cloud readers (PLY without faces, XYZ and PTS text,
// PCD): what each kind of file gives, and the bad files each refuses in one
// line naming the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Convert.h"

namespace {

// Builds small PLY, XYZ/PTS and PCD files in memory and passes them through ReadCloud, which picks
// the reader from an EReader and wraps the bytes in a CModelBytes. The helpers below assemble
// headers and binary records, so each case is the bytes a reader sees and nothing else. Good files
// must read with status 1, give no indices, match the expected positions, RGBA colours and normals
// exactly, and pass CheckMesh. Bad files must read with status 0 and leave one exact refusal line,
// with no newline in it, starting with the file name ReadCloud gave.
enum EReader { kPly, kText, kPcd };

// Each reader gets a fixed name (c.pcd, c.xyz, c.ply), and every expected refusal line begins with
// that name. The PLY reader is the face reader; handOver starts false, and the check fails only if
// the reader sets it to true for one of these files.
int ReadCloud(EReader reader, const std::string& bytes, SWorldMesh& mesh, std::string& error) {
  const CModelBytes file((const unsigned char*)bytes.data(), bytes.size());
  if (reader == kPcd) return ReadPcd("c.pcd", file, mesh, error);
  if (reader == kText) return ReadPointText("c.xyz", file, mesh, error);
  bool handOver = false;
  const int read = ReadFacePly("c.ply", file, mesh, handOver, error);
  EXPECT_FALSE(handOver);
  return read;
}

// The count is written in decimal, so a count such as 2000000000 makes a header that claims far
// more records than its few body bytes hold. Each property line in properties must already end in
// a newline.
std::string PlyHeader(const std::string& format, int count, const std::string& properties) {
  return "ply\nformat " + format + " 1.0\nelement vertex " + std::to_string(count) + "\n" + properties +
         "end_header\n";
}

// Each block ends its lines in newlines so the blocks join straight into a header, and the order
// they are joined in is the order of each record's fields.
const std::string kXyz = "property float x\nproperty float y\nproperty float z\n";
const std::string kRgb = "property uchar red\nproperty uchar green\nproperty uchar blue\n";
const std::string kNormal = "property float nx\nproperty float ny\nproperty float nz\n";

// Binary records of x, y, z floats and red, green, blue bytes, in either order.
std::string BinaryPoints(bool big, const std::vector<std::vector<float>>& points, bool colours) {
  // Each point is three 4-byte floats, followed by three bytes of colour when colours is set: 12
  // or 15 bytes a record, with no padding between records.
  std::string out;
  for (const std::vector<float>& p : points) {
    for (int k = 0; k < 3; ++k) {
      unsigned char b[4];
      // The copy takes the float's bytes in host order, and the swap for big reverses all four of
      // them.
      std::memcpy(b, &p[k], 4);
      if (big) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
      out.append((const char*)b, 4);
    }
    // Colours come from p[3] to p[5], so every point must have six entries when colours is set.
    // Each value is cut to one byte, which is why 255, 128 and 0 are written as they stand.
    if (colours)
      for (int k = 3; k < 6; ++k) out.push_back((char)(unsigned char)p[k]);
  }
  return out;
}

// Little-endian records as BinaryPoints', each followed by a float point
// size that a viewer has no use for.
std::string PointsWithSize(const std::vector<std::vector<float>>& points) {
  std::string out;
  for (const std::vector<float>& p : points) {
    // Each record is 15 bytes from BinaryPoints plus a 4-byte float, 19 bytes in all. The reader
    // must step over the psz property to reach the next point.
    out += BinaryPoints(false, {p}, true);
    const float size = 0.25f;
    out.append((const char*)&size, 4);
  }
  return out;
}

std::string PcdHeader(const std::string& fields, const std::string& sizes, const std::string& types,
                      int width, int points, const std::string& data) {
  // HEIGHT is always 1, so a sound file passes the same number as width and points; passing 2 and
  // 3 makes the POINTS-against-WIDTH refusal.
  return "# .PCD v0.7\nVERSION 0.7\nFIELDS " + fields + "\nSIZE " + sizes + "\nTYPE " + types + "\nWIDTH " +
         std::to_string(width) + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + std::to_string(points) +
         "\nDATA " + data + "\n";
}

// A float's bits as PCD packs a colour into its rgb field.
float PackedRgb(uint32_t rgb) {
  // The copy keeps the integer's 32 bits unchanged and reads them as a float, so the reader has to
  // take the field's bits rather than its numeric value.
  float f;
  std::memcpy(&f, &rgb, 4);
  return f;
}

std::string PackedRgbRecords() {
  std::string out;
  // Two records of four floats each make 32 bytes. The refusal case cuts them to 20 bytes, inside
  // the second record, and its expected line names those 20 bytes.
  const float records[2][4] = {{0, 0, 0, PackedRgb(0x00ff8000)}, {1, 2, 3, PackedRgb(0x000000ff)}};
  out.append((const char*)records, sizeof records);
  return out;
}

struct SGoodCloud {
  const char* sName;
  EReader eReader;
  std::string sBytes;
  std::vector<float> vPoints;
  // Alpha is part of every point's colour, even though the files give only red, green and blue.
  std::vector<uint8_t> vColours;  // RGBA per point, or none
  std::vector<float> vNormals;    // or none
};

TEST(PointClouds, EachKindOfFileGivesItsPointsColoursAndNormals) {
  const std::vector<float> two = {0, 0, 0, 1, 2, 3};
  // Alpha is 255 for both points. The text files with colours from 0 to 1 must give the same
  // bytes, so 0.5 has to map to 128.
  const std::vector<uint8_t> twoColours = {255, 128, 0, 255, 0, 0, 255, 255};
  // In the PTS case each scan starts with its own count line, and the -200 and 7 are intensities
  // that do not appear in the output. In the last PCD case three points are declared, and the NaN
  // row is dropped, which leaves the same two points.
  const SGoodCloud cases[] = {
      {"PLY text, positions alone", kPly, PlyHeader("ascii", 2, kXyz) + "0 0 0\n1 2 3\n", two, {}, {}},
      {"PLY text, colours and normals",
       kPly,
       PlyHeader("ascii", 2, kXyz + kRgb + kNormal) + "0 0 0 255 128 0 0 1 0\n1 2 3 0 0 255 0 0 1\n",
       two,
       twoColours,
       {0, 1, 0, 0, 0, 1}},
      {"PLY little-endian with colours",
       kPly,
       PlyHeader("binary_little_endian", 2, kXyz + kRgb) +
           BinaryPoints(false, {{0, 0, 0, 255, 128, 0}, {1, 2, 3, 0, 0, 255}}, true),
       two,
       twoColours,
       {}},
      {"PLY big-endian",
       kPly,
       PlyHeader("binary_big_endian", 2, kXyz) + BinaryPoints(true, {{0, 0, 0}, {1, 2, 3}}, false),
       two,
       {},
       {}},
      {"PLY with an empty face list",
       kPly,
       "ply\nformat ascii 1.0\nelement vertex 2\n" + kXyz +
           "element face 0\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 2 3\n",
       two,
       {},
       {}},
      {"PLY binary as scanners write it: diffuse colours and a point size",
       kPly,
       PlyHeader("binary_little_endian", 2,
                 kXyz +
                     "property uchar diffuse_red\nproperty uchar diffuse_green\nproperty uchar diffuse_blue\n"
                     "property float psz\n") +
           PointsWithSize({{0, 0, 0, 255, 128, 0}, {1, 2, 3, 0, 0, 255}}),
       two,
       twoColours,
       {}},
      {"PLY text with r, g, b and texture coordinates",
       kPly,
       PlyHeader(
           "ascii", 2,
           kXyz +
               "property float u\nproperty float v\nproperty uchar r\nproperty uchar g\nproperty uchar b\n") +
           "0 0 0 0.5 0.5 255 128 0\n1 2 3 1 1 0 0 255\n",
       two,
       twoColours,
       {}},
      {"XYZ of positions, commas and a comment", kText, "# scan\n0,0,0\n\n1, 2, 3\n", two, {}, {}},
      {"XYZ with colours", kText, "0 0 0 255 128 0\n1 2 3 0 0 255\n", two, twoColours, {}},
      {"XYZ with colours from 0 to 1", kText, "0 0 0 1 0.5 0\n1 2 3 0 0 1\n", two, twoColours, {}},
      {"XYZ with normals and colours",
       kText,
       "0 0 0 0 1 0 255 128 0\n1 2 3 0 0 1 0 0 255\r\n",
       two,
       twoColours,
       {0, 1, 0, 0, 0, 1}},
      {"PTS of two scans, intensity and colours",
       kText,
       "1\n0 0 0 -200 255 128 0\n1\n1 2 3 7 0 0 255\n",
       two,
       twoColours,
       {}},
      {"PCD text with normals",
       kPcd,
       PcdHeader("x y z normal_x normal_y normal_z", "4 4 4 4 4 4", "F F F F F F", 2, 2, "ascii") +
           "0 0 0 0 1 0\n1 2 3 0 0 1\n",
       two,
       {},
       {0, 1, 0, 0, 0, 1}},
      {"PCD binary with packed colours",
       kPcd,
       PcdHeader("x y z rgb", "4 4 4 4", "F F F F", 2, 2, "binary") + PackedRgbRecords(),
       two,
       twoColours,
       {}},
      {"PCD text with a hole (NaN) left out",
       kPcd,
       PcdHeader("x y z", "4 4 4", "F F F", 3, 3, "ascii") + "0 0 0\nnan nan nan\n1 2 3\n",
       two,
       {},
       {}},
  };
  for (const SGoodCloud& c : cases) {
    SWorldMesh mesh;
    std::string error;
    ASSERT_EQ(ReadCloud(c.eReader, c.sBytes, mesh, error), 1) << c.sName << ": " << error;
    // None of these files has faces that make it into the mesh, including the PLY whose face
    // element has a count of 0, so every cloud must come out with no indices at all.
    EXPECT_TRUE(mesh.vIndices.empty()) << c.sName;
    EXPECT_EQ(mesh.vVertices, c.vPoints) << c.sName;
    EXPECT_EQ(mesh.vColours, c.vColours) << c.sName;
    EXPECT_EQ(mesh.vNormals, c.vNormals) << c.sName;
    EXPECT_TRUE(CheckMesh(mesh, error)) << c.sName << ": " << error;
  }
}

// A PLY with faces is a mesh, whatever loose vertices it holds besides:
// its faces are read and the vertices no face names left out.
TEST(PointClouds, AMeshWithLoosePointsIsItsFaces) {
  // The vertices 9 9 9 and 7 7 7, at indices 0 and 4, are named by no face. The face 3 1 2 3 names
  // vertices 1 to 3, which are kept in order and renumbered as 0, 1 and 2.
  const std::string file = "ply\nformat ascii 1.0\nelement vertex 5\n" + kXyz +
                           "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                           "9 9 9\n0 0 0\n1 0 0\n0 1 0\n7 7 7\n3 1 2 3\n";
  SWorldMesh mesh;
  std::string error;
  ASSERT_EQ(ReadCloud(kPly, file, mesh, error), 1) << error;
  EXPECT_EQ(mesh.vVertices, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(mesh.vIndices, (std::vector<uint32_t>{0, 1, 2}));
}

struct SBadCloud {
  const char* sName;
  EReader eReader;
  std::string sBytes;
  std::string sLine;  // the whole refusal
};

TEST(PointClouds, BadFilesAreRefusedInOneLineSayingWhy) {
  // Each expected line is the whole refusal, file name included. In the binary PLY with 2000000000
  // points and a 4-byte body, the count has to be weighed against the bytes left before any vertex
  // storage is sized.
  const SBadCloud cases[] = {
      // Counts that disagree with what the file holds.
      {"PLY text with fewer points than its count", kPly,
       PlyHeader("ascii", 3, kXyz) + "0.0 0.0 0.0\n1.0 2.0 3.0\n0.0 1.0\n",
       "c.ply: cannot read the model: vertex 2 is cut short or not numbers"},
      {"PTS whose count says more than follow", kText, "3\n0 0 0\n1 2 3\n",
       "c.xyz: cannot read the points: the count on line 1 says 3 points, and 2 follow it"},
      {"PTS whose first scan has more than its count", kText, "1\n0 0 0\n1 2 3\n1\n4 5 6\n",
       "c.xyz: cannot read the points: the count on line 1 says 1 points, and 2 follow it"},
      {"PCD whose POINTS is not WIDTH x HEIGHT", kPcd,
       PcdHeader("x y z", "4 4 4", "F F F", 2, 3, "ascii") + "0 0 0\n",
       "c.pcd: cannot read the points: POINTS 3 is not WIDTH 2 x HEIGHT 1"},
      {"PCD text with fewer points than POINTS", kPcd,
       PcdHeader("x y z", "4 4 4", "F F F", 3, 3, "ascii") + "0 0 0\n1 2 3\n",
       "c.pcd: cannot read the points: POINTS says 3, and the file holds 2"},
      // Cut short.
      {"PLY binary cut inside a point", kPly,
       PlyHeader("binary_little_endian", 2, kXyz) +
           BinaryPoints(false, {{0, 0, 0}, {1, 2, 3}}, false).substr(0, 20),
       "c.ply: cannot read the model: vertex 1 is cut short or not numbers"},
      {"PCD binary cut inside a point", kPcd,
       PcdHeader("x y z rgb", "4 4 4 4", "F F F F", 2, 2, "binary") + PackedRgbRecords().substr(0, 20),
       "c.pcd: cannot read the points: POINTS 2 of 16 bytes each need more than the 20 bytes after the "
       "header"},
      {"XYZ whose last line lost a number", kText, "0 0 0\n1 2\n",
       "c.xyz: cannot read the points: line 2: 2 numbers where the lines before hold 3"},
      // Not at a finite place.
      {"PLY with a NaN point", kPly, PlyHeader("ascii", 2, kXyz) + "0 0 0\n1 nan 3\n",
       "c.ply: point 1 is not at a finite place (1, nan, 3)"},
      {"XYZ with an infinite point", kText, "0 0 0\n1e999 2 3\n",
       "c.xyz: point 1 is not at a finite place (inf, 2, 3)"},
      {"PCD with an infinite point", kPcd, PcdHeader("x y z", "4 4 4", "F F F", 1, 1, "ascii") + "0 -inf 0\n",
       "c.pcd: point 0 is not at a finite place (0, -inf, 0)"},
      // Counts far beyond the file: refused before any memory is taken.
      {"PLY claiming four billion points", kPly, PlyHeader("binary_little_endian", 2000000000, kXyz) + "0000",
       "c.ply: cannot read the model: the header claims more vertices or faces than the file holds"},
      {"PCD binary claiming four billion points", kPcd,
       PcdHeader("x y z", "4 4 4", "F F F", 2000000000, 2000000000, "binary") + "000000000000",
       "c.pcd: cannot read the points: POINTS 2000000000 of 12 bytes each need more than the 12 bytes after "
       "the "
       "header"},
      {"PTS counting four billion points", kText, "4000000000\n0 0 0\n",
       "c.xyz: cannot read the points: the count on line 1 says 4000000000 points, and 1 follow it"},
      // Files that are no clouds at all.
      {"XYZ of words", kText, "x y z\n", "c.xyz: cannot read the points: line 1: \"x\" is not a number"},
      {"XYZ of five numbers a line", kText, "0 0 0 1 1\n",
       "c.xyz: cannot read the points: line 1: a point line of 5 numbers; a point is x y z, x y z i, x y z r "
       "g b, "
       "x y z i r g b or x y z nx ny nz r g b"},
      {"XYZ of comments alone", kText, "# nothing\n", "c.xyz: the file holds no points"},
      {"PCD without z", kPcd, PcdHeader("x y", "4 4", "F F", 1, 1, "ascii") + "0 0\n",
       "c.pcd: cannot read the points: the fields have no x, y and z"},
      {"PCD compressed", kPcd, PcdHeader("x y z", "4 4 4", "F F F", 1, 1, "binary_compressed") + "0000",
       "c.pcd: cannot read the points: binary_compressed PCD files are not read; save the cloud as binary or "
       "ascii"},
      {"PCD of nothing but holes", kPcd,
       PcdHeader("x y z", "4 4 4", "F F F", 1, 1, "ascii") + "nan nan nan\n",
       "c.pcd: every one of its 1 points is a hole (NaN)"},
  };
  for (const SBadCloud& c : cases) {
    SWorldMesh mesh;
    std::string error;
    // A failed read must return 0 and leave the refusal in error. The checks do not look at what
    // mesh holds after a failure.
    EXPECT_EQ(ReadCloud(c.eReader, c.sBytes, mesh, error), 0) << c.sName;
    EXPECT_EQ(error, c.sLine) << c.sName;
    // The refusal has to fit on one line, so the error may contain no newline anywhere, not only
    // at its end.
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.sName;
  }
}

}  // namespace
