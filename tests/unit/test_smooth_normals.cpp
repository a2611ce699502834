// Model mode's smooth shading: corner normals averaged round shared
// positions, with creases kept, on meshes whose true normals are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "Config.h"
#include "ModelFixtures.h"
#include "SmoothNormals.h"

namespace {

const double kPi = 3.14159265358979323846;

// The mesh's triangles as corners, three each, as model mode lays them out.
std::vector<Vector3f> CornersOf(const SMesh& mesh) {
  std::vector<Vector3f> corners;
  for (uint32_t i : mesh.vIndices)
    corners.push_back(Vector3f(mesh.vVertices[3 * i], mesh.vVertices[3 * i + 1], mesh.vVertices[3 * i + 2]));
  return corners;
}

// Each corner numbered by its place, as the corners of one file vertex are.
std::vector<uint32_t> VertexNumbers(const std::vector<Vector3f>& corners) {
  std::map<std::tuple<float, float, float>, uint32_t> numbers;
  std::vector<uint32_t> vertexOf;
  for (const Vector3f& c : corners)
    vertexOf.push_back(
        numbers.emplace(std::make_tuple(c.x, c.y, c.z), (uint32_t)numbers.size()).first->second);
  return vertexOf;
}

// The corners' normals from the indexed mesh of `positions` and `indices`,
// asked for corner by corner.
std::vector<Vector3f> CornerNormals(const std::vector<Vector3f>& positions,
                                    const std::vector<uint32_t>& indices, double creaseDegrees) {
  CSmoothNormals smooth;
  EXPECT_EQ(
      smooth.Build(positions.data(), (uint32_t)positions.size(),
                   reinterpret_cast<const unsigned char*>(indices.data()), indices.size(), creaseDegrees),
      1);
  std::vector<Vector3f> normals;
  for (uint32_t v : indices) normals.push_back(smooth.Next(v));
  return normals;
}

// The normals found with every corner a vertex of its own (the places
// found from the positions alone), checked to be exactly those found when
// the corners come numbered by place, one vertex each, as a converted
// model's do.
std::vector<Vector3f> Smooth(const std::vector<Vector3f>& corners,
                             double creaseDegrees = kModelCreaseDegrees) {
  std::vector<uint32_t> ownVertex(corners.size());
  for (size_t c = 0; c < corners.size(); ++c) ownVertex[c] = (uint32_t)c;
  const std::vector<Vector3f> normals = CornerNormals(corners, ownVertex, creaseDegrees);
  const std::vector<uint32_t> vertexOf = VertexNumbers(corners);
  std::vector<Vector3f> places(corners.size());
  for (size_t c = 0; c < corners.size(); ++c) places[vertexOf[c]] = corners[c];
  places.resize(*std::max_element(vertexOf.begin(), vertexOf.end()) + 1);
  const std::vector<Vector3f> numbered = CornerNormals(places, vertexOf, creaseDegrees);
  EXPECT_EQ(std::memcmp(normals.data(), numbered.data(), normals.size() * sizeof(Vector3f)), 0);
  return normals;
}

double Dot(Vector3f a, Vector3f b) { return (double)a.x * b.x + (double)a.y * b.y + (double)a.z * b.z; }
double Length(Vector3f a) { return std::sqrt(Dot(a, a)); }
double DegreesBetween(Vector3f a, Vector3f b) {
  return std::acos(std::max(-1.0, std::min(1.0, Dot(a, b) / (Length(a) * Length(b))))) * 180 / kPi;
}

Vector3f FaceNormal(const Vector3f* t) {
  Vector3f a = t[0], b = t[1], c = t[2];
  return (b - a).CrossProduct(c - a);
}

// A cube's faces meet at 90 degrees, far beyond the crease: every corner
// keeps its own face's normal, so the cube shades flat with sharp edges.
TEST(SmoothNormalsTest, CubeKeepsItsFaceNormals) {
  SMesh cube;
  ASSERT_TRUE(FixtureMesh("car", cube));
  const std::vector<Vector3f> corners = CornersOf(cube);
  const std::vector<Vector3f> normals = Smooth(corners);
  for (size_t c = 0; c < corners.size(); ++c) {
    SCOPED_TRACE("corner " + std::to_string(c));
    EXPECT_NEAR(Length(normals[c]), 1.0, 1e-5);
    EXPECT_LT(DegreesBetween(normals[c], FaceNormal(&corners[c - c % 3])), 0.01);
  }
}

// A finely divided sphere shades as the round surface it stands for: each
// corner's normal points straight out from the centre. Its flat faces' own
// normals are several degrees off at their corners.
TEST(SmoothNormalsTest, SphereGetsItsRadialNormals) {
  const std::vector<Vector3f> corners = CornersOf(SphereMesh(32, 64, 1.0));
  const std::vector<Vector3f> normals = Smooth(corners);
  double worst = 0, worstFlat = 0;
  for (size_t c = 0; c < corners.size(); ++c) {
    worst = std::max(worst, DegreesBetween(normals[c], corners[c]));
    worstFlat = std::max(worstFlat, DegreesBetween(FaceNormal(&corners[c - c % 3]), corners[c]));
  }
  EXPECT_LT(worst, 1.0);
  EXPECT_GT(worstFlat, 3.0) << "the sphere is too fine to tell smooth from flat";
}

// A fold in a sheet: two quads meeting along x = 0, the second turned down
// by `degrees`; facing up, or the same sheet facing down (wound the other
// way) when `back`.
std::vector<Vector3f> FoldedSheet(double degrees, bool back) {
  const float c = (float)std::cos(degrees * kPi / 180), s = (float)std::sin(degrees * kPi / 180);
  const Vector3f p[6] = {{-1, 0, -1}, {-1, 0, 1}, {0, 0, 1}, {0, 0, -1}, {c, -s, 1}, {c, -s, -1}};
  const int quads[2][4] = {{0, 1, 2, 3}, {3, 2, 4, 5}};
  std::vector<Vector3f> corners;
  for (const auto& q : quads) {
    const int tris[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
    for (const auto& t : tris)
      for (int k = 0; k < 3; ++k) corners.push_back(p[t[back ? 2 - k : k]]);
  }
  return corners;
}

// Whether a corner lies on the fold's line.
bool OnFold(Vector3f p) { return p.x == 0; }

// A gentle fold, under the crease angle, shades smoothly across; a sharp
// one keeps its edge.
TEST(SmoothNormalsTest, FoldsUnderTheCreaseAngleShadeSmoothly) {
  const struct {
    double fDegrees;
    bool bSmooth;
  } cases[] = {{kModelCreaseDegrees - 10, true}, {kModelCreaseDegrees + 10, false}};
  for (const auto& fold : cases) {
    SCOPED_TRACE("a fold of " + std::to_string(fold.fDegrees) + " degrees");
    const std::vector<Vector3f> corners = FoldedSheet(fold.fDegrees, false);
    const std::vector<Vector3f> normals = Smooth(corners);
    for (size_t c = 0; c < corners.size(); ++c) {
      const double offOwnFace = DegreesBetween(normals[c], FaceNormal(&corners[c - c % 3]));
      if (!OnFold(corners[c]))
        EXPECT_LT(offOwnFace, 0.01) << "corner " << c << " off the fold";
      else if (fold.bSmooth)  // between the two faces' normals
        EXPECT_TRUE(offOwnFace > fold.fDegrees / 4 && offOwnFace < fold.fDegrees * 3 / 4)
            << "corner " << c << " on the fold is " << offOwnFace << " degrees off its face";
      else
        EXPECT_LT(offOwnFace, 0.01) << "corner " << c << " on the fold";
    }
  }
}

// A two-sided sheet: the back's faces lie on the front's very corners,
// turned the other way. They never count in the front's normals (nor the
// front in theirs), so the front shades exactly as the sheet alone would.
TEST(SmoothNormalsTest, TwoSidedSheetsBackNeverBendsItsFront) {
  const double fold = kModelCreaseDegrees / 2;
  const std::vector<Vector3f> front = FoldedSheet(fold, false), back = FoldedSheet(fold, true);
  std::vector<Vector3f> both = front;
  both.insert(both.end(), back.begin(), back.end());
  const std::vector<Vector3f> alone = Smooth(front), together = Smooth(both);
  for (size_t c = 0; c < front.size(); ++c) {
    SCOPED_TRACE("corner " + std::to_string(c));
    EXPECT_LT(DegreesBetween(together[c], alone[c]), 1e-3);
    // The back's corner c stands where the front's corner `mirror` does.
    const size_t mirror = c - c % 3 + 2 - c % 3;
    EXPECT_GT(DegreesBetween(together[front.size() + c], alone[mirror]), 180 - 1e-3)
        << "the back's normal is not the front's reversed";
  }
}

// A triangle with no area (all its corners on a line, or at one place) has
// no normal of its own: its corners take the faces round them, or +y alone,
// never NaN; and it leaves the faces round it as they were.
TEST(SmoothNormalsTest, TriangleWithNoAreaGivesNoNaN) {
  // A sheet standing upright, facing along z.
  std::vector<Vector3f> sheet;
  for (Vector3f p : FoldedSheet(0, false)) sheet.push_back(Vector3f(p.x, p.z, p.y));
  const Vector3f facing = FaceNormal(&sheet[0]);
  std::vector<Vector3f> corners = sheet;
  corners.insert(corners.end(), {sheet[0], sheet[1], sheet[1]});  // a line along the sheet's edge
  corners.insert(corners.end(), {sheet[2], sheet[2], sheet[2]});  // a point on the sheet
  const size_t isolated = corners.size();
  corners.insert(corners.end(), {Vector3f(5, 5, 5), Vector3f(6, 6, 6), Vector3f(7, 7, 7)});
  const std::vector<Vector3f> normals = Smooth(corners);
  for (size_t c = 0; c < corners.size(); ++c) {
    SCOPED_TRACE("corner " + std::to_string(c));
    ASSERT_TRUE(std::isfinite(normals[c].x) && std::isfinite(normals[c].y) && std::isfinite(normals[c].z));
    EXPECT_LT(DegreesBetween(normals[c], c < isolated ? facing : Vector3f(0, 1, 0)), 1e-3);
  }
}

}  // namespace

// A cone of eight faces round its apex, of growing sizes, tilted from the
// level by up to `slope` degrees (the larger faces less), so that faces
// across the apex meet at up to twice that: with little slope every face of
// the apex counts for every corner there; with more, each corner of the
// apex counts only the faces within the crease angle of its own. Each
// corner of the apex gets the area-weighted sum of exactly the faces the
// rule names.
TEST(SmoothNormalsTest, ApexCountsTheFacesWithinTheCreaseOfEachCorner) {
  const int sides = 8;
  for (double slope : {5.0, kModelCreaseDegrees / 2 - 1, kModelCreaseDegrees / 2 + 1, kModelCreaseDegrees - 5,
                       kModelCreaseDegrees + 5}) {
    SCOPED_TRACE("faces tilted " + std::to_string(slope) + " degrees");
    std::vector<Vector3f> corners;
    const Vector3f apex(0, (float)std::tan(slope * kPi / 180), 0);
    for (int k = 0; k < sides; ++k) {
      const double a = 2 * kPi * k / sides, b = 2 * kPi * (k + 1) / sides;
      // Uneven areas, so that a sum of the wrong faces points elsewhere.
      const double r = 1 + 0.3 * k;
      corners.push_back(apex);
      corners.push_back(Vector3f((float)(r * std::cos(b)), 0, (float)(r * -std::sin(b))));
      corners.push_back(Vector3f((float)(r * std::cos(a)), 0, (float)(r * -std::sin(a))));
    }
    const std::vector<Vector3f> normals = Smooth(corners);
    for (int k = 0; k < sides; ++k) {
      const Vector3f own = FaceNormal(&corners[3 * k]);
      double sum[3] = {0, 0, 0};
      for (int f = 0; f < sides; ++f) {
        const Vector3f other = FaceNormal(&corners[3 * f]);
        if (DegreesBetween(own, other) >= kModelCreaseDegrees) continue;
        sum[0] += other.x;
        sum[1] += other.y;
        sum[2] += other.z;
      }
      const Vector3f expected((float)sum[0], (float)sum[1], (float)sum[2]);
      EXPECT_LT(DegreesBetween(normals[3 * k], expected), 0.01) << "the apex's corner of face " << k;
    }
  }
}
