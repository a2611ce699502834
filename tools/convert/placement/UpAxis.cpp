// The model's up axis when --up names none: what its format says, what its
// file says, or, where neither is sure, how the model rests.
//
// The rule's numbers were measured on labelled models: the 44 of the
// importer's test models that scripts/view-testmodels draws and that convert
// (their labels are in scripts/view-testmodels-up.tsv), its four other STL
// files and ten CAD parts. Each was drawn with every axis up and its true up
// written down; 43 of the 44 and all 14 stand upright. The same choices came
// out for every contact tolerance from 0.5 to 1 % of the diagonal, firmer
// factors from 1.5 to 3, margins from 0.02 to 0.1 and least bases from 0.16
// to 0.3 (one labelled "any", a ball ringed by balls, rests on 15 %).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Placement.h"
#include "Slices.h"
#include "VertexJoiner.h"

namespace {

// A vertex touches the ground when it lies within this fraction of the
// model's diagonal of its lowest point (stray specks left out): scans and
// tessellated curves are never exactly flat, and 1 % is well under any leg
// or base.
const double kContactShare = 0.01;
// A separate piece of less than this share of the surface (a scan's stray
// speck, a loose triangle under its base) is not what the model stands on.
const double kStrayShare = 0.001;
// Another side replaces the format's usual up only when the model stands on
// it with a base (the hull of its contacts over its footprint) at least this
// many times as large as the usual side's, plus kFirmerMargin: a box stands
// on any face, and then the usual side stays.
const double kFirmerFactor = 2.0;
const double kFirmerMargin = 0.05;
// ... and at least this large, a fifth of its footprint: a figure on
// tiptoe or a ball stands on almost nothing whichever way it turns, and a
// head without a base (a modeller's monkey head) rests on its chin alone
// with the usual side up but would lie on a flattened back or its face
// (9 to 12 % of its footprint); then the usual side stays. The models
// turned onto another side stand on 31 % or more.
const double kLeastBase = 0.2;
// An open surface (a terrain, a sign, a single sheet) whose area faces
// mostly one way shows that side up: its back is not drawn. A closed
// surface's faces cancel out.
const double kSheetShare = 0.5;
// Triangles summed in one run when the surface is measured (SumSurface).
const size_t kSurfaceRunTriangles = 1 << 16;

enum EUpKind {
  kUpFixed,     // the format fixes it: no other side is tried
  kUpUsual,     // the format's custom, unless the model clearly stands another way
  kUpFromFile,  // the file's own up axis (FBX), when the file names one
};

struct SFormatUp {
  const char* sExtensions;  // " ext ext " with spaces round each
  EUpKind eKind;
  SAxis sUp;
  const char* sWhy;  // after "up +y (": why, when the model does not overturn it
};

// Axes as the model is read: readers of some z-up formats turn the model
// y-up themselves, and turning it again would lay it down.
const SFormatUp kFormats[] = {
    {" gltf glb ", kUpFixed, {1, 1}, "glTF files are y-up"},
    {" dae zae ", kUpFixed, {1, 1}, "the file's up_axis, which the Collada reader turns to +y"},
    {" fbx ", kUpFromFile, {1, 1}, "the file's own up axis"},
    // CAD and 3-D printing, and the game engines and modellers these come from.
    {" stl 3mf off amf smd mdl hmp 3d blend ogex ", kUpUsual, {2, 1}, "%s files are usually z-up"},
    {" 3ds ase dxf md2 md5mesh mdc iqm ",
     kUpUsual,
     {1, 1},
     "%s files are z-up; their reader turns them y-up"},
};

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = (char)std::tolower((unsigned char)c);
  return ext;
}

std::string Upper(std::string text) {
  for (char& c : text) c = (char)std::toupper((unsigned char)c);
  return text;
}

SFormatUp FormatUp(const std::string& ext) {
  for (const SFormatUp& f : kFormats)
    if (!ext.empty() && std::string(f.sExtensions).find(" " + ext + " ") != std::string::npos) return f;
  return {"", kUpUsual, {1, 1}, "%s files name no up axis, and +y is the common one"};
}

std::string Formatted(const char* pattern, const std::string& ext) {
  char text[200];
  std::snprintf(text, sizeof text, pattern, ext.empty() ? "such" : Upper(ext).c_str());
  return text;
}

// ---- how the model rests ----

struct SPoint2 {
  double x, y;
};

double Cross(const SPoint2& o, const SPoint2& a, const SPoint2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull, counter-clockwise (the monotone chain).
std::vector<SPoint2> Hull(std::vector<SPoint2> p) {
  std::sort(p.begin(), p.end(),
            [](const SPoint2& a, const SPoint2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (p.size() < 3) return p;
  std::vector<SPoint2> h(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (size_t i = p.size() - 1, lower = k + 1; i > 0; --i) {
    while (k >= lower && Cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
    h[k++] = p[i - 1];
  }
  h.resize(k - 1);
  return h;
}

double Area(const std::vector<SPoint2>& h) {
  double a = 0;
  for (size_t i = 0; i < h.size(); ++i) {
    const SPoint2& p = h[i];
    const SPoint2& q = h[(i + 1) % h.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return std::fabs(a) / 2;
}

// Strictly inside a counter-clockwise hull of some area.
bool Inside(const std::vector<SPoint2>& h, const SPoint2& c) {
  if (h.size() < 3) return false;
  for (size_t i = 0; i < h.size(); ++i)
    if (Cross(h[i], h[(i + 1) % h.size()], c) <= 0) return false;
  return true;
}

// The surface's facts every side is judged from.
struct SSurface {
  double dLo[3], dHi[3];     // the box round every vertex, then round those not strays
  double dCentre[3];         // the centre of the surface's area (scans are sampled unevenly)
  double dFacing[3];         // the area-weighted sum of the face normals, over the area
  double dArea = 0;          // the surface's whole area
  bool bMeasured = false;    // false without any area
  std::vector<bool> vStray;  // per vertex: part of a piece of less than kStrayShare of the area
};

// The vertex's piece: the vertices joined to it by triangles (union-find).
uint32_t Piece(std::vector<uint32_t>& parent, uint32_t v) {
  while (parent[v] != v) v = parent[v] = parent[parent[v]];
  return v;
}

double TriangleArea(const SWorldMesh& mesh, size_t t) {
  const float* a = &mesh.vVertices[3 * (size_t)mesh.vIndices[t]];
  const float* b = &mesh.vVertices[3 * (size_t)mesh.vIndices[t + 1]];
  const float* c = &mesh.vVertices[3 * (size_t)mesh.vIndices[t + 2]];
  const double e[3] = {(double)b[0] - a[0], (double)b[1] - a[1], (double)b[2] - a[2]};
  const double f[3] = {(double)c[0] - a[0], (double)c[1] - a[1], (double)c[2] - a[2]};
  const double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
  return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
}

// Joins the vertices at one position into one piece: a reader keeps corners
// apart where the file gives them other normals or coordinates (a faceted
// part), and they are still one surface.
void JoinSamePositions(const SWorldMesh& mesh, std::vector<uint32_t>& parent) {
  if (mesh.bPositionsOnce) return;
  const std::vector<float>& v = mesh.vVertices;
  CVertexJoiner joiner;
  for (size_t i = 0; i < parent.size(); ++i) {
    const float key[3] = {v[3 * i] + 0.0f, v[3 * i + 1] + 0.0f, v[3 * i + 2] + 0.0f};
    bool added = false;
    const uint32_t first = joiner.Join(
        CVertexJoiner::Hash(key, 3), (uint32_t)i,
        [&](uint32_t j) {
          return v[3 * (size_t)j] == key[0] && v[3 * (size_t)j + 1] == key[1] &&
                 v[3 * (size_t)j + 2] == key[2];
        },
        added);
    if (!added) parent[Piece(parent, (uint32_t)i)] = Piece(parent, first);
  }
}

// Marks the vertices of small loose pieces, and fits the box to the rest.
void FindStrays(const SWorldMesh& mesh, SSurface& s) {
  const size_t count = mesh.vVertices.size() / 3;
  std::vector<uint32_t> parent(count);
  for (size_t i = 0; i < count; ++i) parent[i] = (uint32_t)i;
  JoinSamePositions(mesh, parent);
  const std::vector<uint32_t>& ix = mesh.vIndices;
  for (size_t t = 0; t + 2 < ix.size(); t += 3)
    for (int c = 1; c < 3; ++c) parent[Piece(parent, ix[t + c])] = Piece(parent, ix[t]);
  std::vector<double> pieceArea(count, 0.0);
  for (size_t t = 0; t + 2 < ix.size(); t += 3) pieceArea[Piece(parent, ix[t])] += TriangleArea(mesh, t);
  s.vStray.assign(count, false);
  size_t strays = 0;
  for (size_t i = 0; i < count; ++i)
    if (pieceArea[Piece(parent, (uint32_t)i)] < kStrayShare * s.dArea) {
      s.vStray[i] = true;
      ++strays;
    }
  // A soup of loose triangles is all small pieces: then every piece counts.
  if (strays == count) s.vStray.assign(count, false);
  for (int k = 0; k < 3; ++k) {
    s.dLo[k] = HUGE_VAL;
    s.dHi[k] = -HUGE_VAL;
  }
  for (size_t i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k)
      if (!s.vStray[i]) {
        s.dLo[k] = std::min(s.dLo[k], (double)mesh.vVertices[3 * i + k]);
        s.dHi[k] = std::max(s.dHi[k], (double)mesh.vVertices[3 * i + k]);
      }
}

// The area of a run of triangles, the sum of their centres weighted by it,
// and of their face normals.
struct SAreaSums {
  double dArea = 0, dCentre[3] = {0, 0, 0}, dFacing[3] = {0, 0, 0};
};

SAreaSums SumTriangles(const SWorldMesh& mesh, size_t first, size_t end) {
  SAreaSums s;
  const std::vector<float>& v = mesh.vVertices;
  for (size_t t = 3 * first; t < 3 * end; t += 3) {
    const float* a = &v[3 * (size_t)mesh.vIndices[t]];
    const float* b = &v[3 * (size_t)mesh.vIndices[t + 1]];
    const float* c = &v[3 * (size_t)mesh.vIndices[t + 2]];
    const double e[3] = {(double)b[0] - a[0], (double)b[1] - a[1], (double)b[2] - a[2]};
    const double f[3] = {(double)c[0] - a[0], (double)c[1] - a[1], (double)c[2] - a[2]};
    const double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
    const double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
    s.dArea += area;
    for (int k = 0; k < 3; ++k) {
      s.dCentre[k] += area * ((double)a[k] + b[k] + c[k]) / 3;
      s.dFacing[k] += n[k] / 2;
    }
  }
  return s;
}

// The sums over every triangle, on every core. They are taken over runs of
// a fixed size and added in order, so that they come out the same whatever
// the number of cores.
SAreaSums SumSurface(const SWorldMesh& mesh) {
  const size_t triangles = mesh.vIndices.size() / 3;
  const size_t runs = (triangles + kSurfaceRunTriangles - 1) / kSurfaceRunTriangles;
  std::vector<SAreaSums> sums(runs);
  InSlices(runs, [&](unsigned long first, unsigned long end) {
    for (size_t r = first; r < end; ++r)
      sums[r] =
          SumTriangles(mesh, r * kSurfaceRunTriangles, std::min(triangles, (r + 1) * kSurfaceRunTriangles));
  });
  SAreaSums all;
  for (const SAreaSums& s : sums) {
    all.dArea += s.dArea;
    for (int k = 0; k < 3; ++k) {
      all.dCentre[k] += s.dCentre[k];
      all.dFacing[k] += s.dFacing[k];
    }
  }
  return all;
}

SSurface MeasureSurface(const SWorldMesh& mesh) {
  SSurface s;
  const std::vector<float>& v = mesh.vVertices;
  for (int k = 0; k < 3; ++k) {
    s.dLo[k] = HUGE_VAL;
    s.dHi[k] = -HUGE_VAL;
  }
  for (size_t i = 0; i + 2 < v.size(); i += 3)
    for (int k = 0; k < 3; ++k) {
      s.dLo[k] = std::min(s.dLo[k], (double)v[i + k]);
      s.dHi[k] = std::max(s.dHi[k], (double)v[i + k]);
    }
  const SAreaSums sums = SumSurface(mesh);
  const double total = sums.dArea;
  for (int k = 0; k < 3; ++k) {
    s.dCentre[k] = sums.dCentre[k];
    s.dFacing[k] = sums.dFacing[k];
  }
  if (!(total > 0) || !std::isfinite(total)) return s;
  s.dArea = total;
  for (int k = 0; k < 3; ++k) {
    s.dCentre[k] /= total;
    s.dFacing[k] /= total;
  }
  s.bMeasured = true;
  return s;
}

// The model stood with `up` up: the hull of what touches the ground over
// the box's footprint, and whether its centre lies over that hull.
struct SRest {
  double dBase = 0;
  bool bStands = false;
};

SRest RestOn(const SWorldMesh& mesh, const SSurface& s, SAxis up) {
  const int k = up.iIndex, a = (k + 1) % 3, b = (k + 2) % 3;
  double diagonal = 0;
  for (int i = 0; i < 3; ++i) diagonal += (s.dHi[i] - s.dLo[i]) * (s.dHi[i] - s.dLo[i]);
  const double lowest = up.iSign > 0 ? s.dLo[k] : -s.dHi[k];
  const double reach = lowest + kContactShare * std::sqrt(diagonal);
  std::vector<SPoint2> contacts;
  const std::vector<float>& v = mesh.vVertices;
  for (size_t i = 0; i + 2 < v.size(); i += 3)
    if (!s.vStray[i / 3] && up.iSign * (double)v[i + k] <= reach) contacts.push_back({v[i + a], v[i + b]});
  const std::vector<SPoint2> hull = Hull(std::move(contacts));
  const double footprint = (s.dHi[a] - s.dLo[a]) * (s.dHi[b] - s.dLo[b]);
  SRest rest;
  if (!(footprint > 0)) return rest;
  rest.dBase = Area(hull) / footprint;
  rest.bStands = rest.dBase > 0 && Inside(hull, {s.dCentre[a], s.dCentre[b]});
  return rest;
}

int Percent(double share) { return (int)std::lround(100 * share); }

// An open surface facing mostly one way: that way up.
bool SheetUp(const SSurface& s, SUpChoice& choice) {
  int k = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(s.dFacing[i]) > std::fabs(s.dFacing[k])) k = i;
  if (std::fabs(s.dFacing[k]) < kSheetShare) return false;
  choice.sUp = {k, s.dFacing[k] > 0 ? 1 : -1};
  choice.sWhy = "an open surface, " + std::to_string(Percent(std::fabs(s.dFacing[k]))) + " % of it facing " +
                AxisName(choice.sUp);
  return true;
}

// The side the model stands on most firmly, when it is clearly firmer than
// the usual one.
bool FirmerSide(const SWorldMesh& mesh, const SSurface& s, SAxis usual, const std::string usualWhy,
                SUpChoice& choice) {
  const SRest onUsual = RestOn(mesh, s, usual);
  const double usualBase = onUsual.bStands ? onUsual.dBase : 0;
  SAxis best = usual;
  double bestBase = usualBase;
  for (int i = 0; i < 6; ++i) {
    const SAxis side = {i % 3, i < 3 ? 1 : -1};
    const SRest rest = RestOn(mesh, s, side);
    if (rest.bStands && rest.dBase > bestBase) {
      best = side;
      bestBase = rest.dBase;
    }
  }
  if (bestBase < kLeastBase || bestBase <= kFirmerFactor * usualBase + kFirmerMargin) return false;
  choice.sUp = best;
  choice.sWhy =
      "the model stands on a base " + std::to_string(Percent(bestBase)) + " % of its footprint that way";
  choice.sWhy += onUsual.bStands ? ", against " + std::to_string(Percent(usualBase)) + " % with " +
                                       AxisName(usual) + " up"
                                 : "; with " + AxisName(usual) + " up it would topple";
  choice.sWhy += ", though " + usualWhy;
  return true;
}

}  // namespace

std::string AxisName(SAxis axis) {
  return std::string(axis.iSign < 0 ? "-" : "+") + (char)('x' + axis.iIndex);
}

int FileUpAxis(int code, SAxis& axis) {
  if (code == 0 || code < -3 || code > 3) return 0;
  axis = {std::abs(code) - 1, code < 0 ? -1 : 1};
  return 1;
}

SUpChoice ChooseUpAxis(const std::string& modelPath, const SWorldMesh& mesh) {
  const std::string ext = LowerExtension(modelPath);
  const SFormatUp format = FormatUp(ext);
  SUpChoice choice = {format.sUp, Formatted(format.sWhy, ext)};
  SAxis fromFile;
  if (format.eKind == kUpFromFile) {
    if (FileUpAxis(mesh.iFileUp, fromFile)) {
      choice.sUp = fromFile;
      return choice;
    }
    choice.sWhy = Formatted("%s files are usually y-up", ext);
  }
  if (format.eKind == kUpFixed) return choice;
  SSurface surface = MeasureSurface(mesh);
  if (!surface.bMeasured) return choice;
  if (SheetUp(surface, choice)) return choice;
  FindStrays(mesh, surface);
  FirmerSide(mesh, surface, format.sUp, choice.sWhy, choice);
  return choice;
}
