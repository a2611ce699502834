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

// Each edge two faces share (by position): the angle between the faces,
// and whether the shading breaks across it: their corners at either end
// have normals more than a degree apart.
struct SEdge {
  double fDegrees;
  bool bBroken;
};

std::vector<SEdge> SharedEdges(const std::vector<Vector3f>& corners, const std::vector<Vector3f>& normals) {
  const std::vector<uint32_t> place = VertexNumbers(corners);
  std::map<std::pair<uint32_t, uint32_t>, std::vector<size_t>> facesOf;  // by the edge's two places
  for (size_t c = 0; c < corners.size(); ++c) {
    const uint32_t a = place[c], b = place[c - c % 3 + (c + 1) % 3];
    if (a != b) facesOf[std::make_pair(std::min(a, b), std::max(a, b))].push_back(c - c % 3);
  }
  std::vector<SEdge> edges;
  for (const auto& edge : facesOf) {
    if (edge.second.size() != 2) continue;
    const size_t f = edge.second[0], g = edge.second[1];
    bool broken = false;
    for (uint32_t end : {edge.first.first, edge.first.second})
      for (size_t k = 0; k < 3; ++k)
        for (size_t m = 0; m < 3; ++m)
          if (place[f + k] == end && place[g + m] == end)
            broken = broken || DegreesBetween(normals[f + k], normals[g + m]) > 1.0;
    edges.push_back(SEdge{DegreesBetween(FaceNormal(&corners[f]), FaceNormal(&corners[g])), broken});
  }
  return edges;
}

// Corners a, b, c, d counter-clockwise seen from the side the quad faces.
void AddQuad(std::vector<Vector3f>& corners, Vector3f a, Vector3f b, Vector3f c, Vector3f d) {
  corners.insert(corners.end(), {a, b, c, a, c, d});
}

// A flat sheet with a small step across it, as a scan leaves one: the
// two levels bridged by a strip of slivers (two triangles each a hundred
// times longer than wide) bent `degrees` from both.
std::vector<Vector3f> SteppedSheet(double degrees) {
  const float wide = 0.01f, rise = (float)(wide * std::tan(degrees * kPi / 180));
  std::vector<Vector3f> corners;
  AddQuad(corners, {-1, 0, -1}, {-1, 0, 1}, {0, 0, 1}, {0, 0, -1});
  AddQuad(corners, {0, 0, -1}, {0, 0, 1}, {wide, rise, 1}, {wide, rise, -1});
  AddQuad(corners, {wide, rise, -1}, {wide, rise, 1}, {1, rise, 1}, {1, rise, -1});
  return corners;
}

// An upright prism of `sides` faces round the y axis, its ends closed by
// fans from their centres, as a CAD part's bolt or shaft is cut.
std::vector<Vector3f> Prism(int sides) {
  std::vector<Vector3f> corners;
  const auto rim = [&](int k, float y) {
    const double a = 2 * kPi * k / sides;
    return Vector3f((float)std::cos(a), y, (float)-std::sin(a));
  };
  for (int k = 0; k < sides; ++k) {
    AddQuad(corners, rim(k, 0), rim(k + 1, 0), rim(k + 1, 2), rim(k, 2));
    corners.insert(corners.end(), {Vector3f(0, 2, 0), rim(k, 2), rim(k + 1, 2)});
    corners.insert(corners.end(), {Vector3f(0, 0, 0), rim(k + 1, 0), rim(k, 0)});
  }
  return corners;
}

// The shading breaks exactly where two sides meet at more than the crease
// angle: coarse curved surfaces (faces 45 to 60 degrees apart) and a
// sheet whose step is bridged by slivers bent 60 degrees from it shade
// without a seam, while a part's right-angled edges stay sharp, however
// its faces are cut (fans of slivers meeting at its corners).
TEST(SmoothNormalsTest, SeamsOnlyWhereSidesMeetAtACrease) {
  SMesh fanned, coarse;
  ASSERT_TRUE(FixtureMesh("fanned", fanned));
  ASSERT_TRUE(FixtureMesh("coarse", coarse));
  const struct {
    const char* pName;
    std::vector<Vector3f> vCorners;
  } cases[] = {
      {"a coarse sphere (six segments)", CornersOf(coarse)},
      {"a sheet with a step bridged by slivers", SteppedSheet(60)},
      {"an octagonal prism with closed ends", Prism(8)},
      {"a box whose faces are fans of slivers", CornersOf(fanned)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.pName);
    const std::vector<SEdge> edges = SharedEdges(test.vCorners, Smooth(test.vCorners));
    ASSERT_FALSE(edges.empty());
    for (const SEdge& edge : edges)
      EXPECT_EQ(edge.bBroken, edge.fDegrees > kModelCreaseDegrees)
          << "an edge between faces " << edge.fDegrees << " degrees apart";
  }
}

// A place's faces count by their angles there, not their areas: the apex
// of a square pyramid, one of whose faces is cut across near the apex into
// a small triangle there and a large one below, still has the normal
// straight up that its symmetry gives it.
TEST(SmoothNormalsTest, FacesCountByTheirAnglesAtThePlace) {
  const Vector3f apex(0, 0.3f, 0);
  const Vector3f base[4] = {{1, 0, 1}, {1, 0, -1}, {-1, 0, -1}, {-1, 0, 1}};
  std::vector<Vector3f> corners;
  for (int k = 0; k < 4; ++k) {
    const Vector3f b = base[k], c = base[(k + 1) % 4];
    if (k > 0) {
      corners.insert(corners.end(), {apex, b, c});
      continue;
    }
    // A tenth of the way down from the apex towards c.
    const Vector3f m(apex.x + 0.1f * (c.x - apex.x), apex.y + 0.1f * (c.y - apex.y),
                     apex.z + 0.1f * (c.z - apex.z));
    corners.insert(corners.end(), {apex, b, m, m, b, c});
  }
  const std::vector<Vector3f> normals = Smooth(corners);
  for (size_t c = 0; c < corners.size(); ++c) {
    if (corners[c].y == apex.y && corners[c].x == apex.x && corners[c].z == apex.z) {
      EXPECT_LT(DegreesBetween(normals[c], Vector3f(0, 1, 0)), 0.01) << "corner " << c;
    }
  }
}
