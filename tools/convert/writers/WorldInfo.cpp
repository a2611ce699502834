// --info: a world file checked with the viewer's own parser, and described.
#include <cmath>
#include <cstdio>

#include "FileAccess.h"
#include "Writers.h"
#include "WholeFile.h"
#include "TextObj.h"
#include "WorldFile.h"

namespace {

// The parser names the file World.obj; say the name the user gave instead.
std::string ParserError(const std::string& path, const std::string& message) {
  const std::string prefix = "Error: World.obj: ";
  if (message.compare(0, prefix.size(), prefix) == 0) return path + ": " + message.substr(prefix.size());
  return path + ": " + message;
}

// Each vertex takes 12 bytes, three 4-byte floats in x, y, z order, so vertex 2's y is read at
// byte 2 * 12 + 4 = 28.
void VertexAt(const SWorldView& w, uint32_t index, double p[3]) {
  for (int k = 0; k < 3; ++k) p[k] = ReadWorldFloat(w.pVertices + 12 * (size_t)index + 4 * k);
}

// Triangle t's three vertex numbers sit at bytes 12t, 12t + 4 and 12t + 8 of the index section. A
// triangle counts as degenerate when the cross product of its two edges is exactly zero, meaning
// its corners coincide or lie on one line. For example, (0,0,0), (1,0,0) and (2,0,0) give edges
// (1,0,0) and (2,0,0), whose cross product is zero.
bool IsDegenerate(const SWorldView& w, uint64_t triangle) {
  double a[3], b[3], c[3];
  VertexAt(w, ReadWorldUint(w.pIndices + 12 * triangle), a);
  VertexAt(w, ReadWorldUint(w.pIndices + 12 * triangle + 4), b);
  VertexAt(w, ReadWorldUint(w.pIndices + 12 * triangle + 8), c);
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return n[0] == 0 && n[1] == 0 && n[2] == 0;
}

void Measure(const SWorldView& w, SWorldInfo& info) {
  // The first vertex seeds both the minimum and the maximum (the i == 0 test), so the bounds need
  // no starting value; with no vertices they stay unset and are reported as none.
  info.bHasBounds = w.iVertexCount > 0;
  for (int32_t i = 0; i < w.iVertexCount; ++i)
    for (int k = 0; k < 3; ++k) {
      const float v = ReadWorldFloat(w.pVertices + 12 * (size_t)i + 4 * k);
      if (i == 0 || v < info.sBounds.fMin[k]) info.sBounds.fMin[k] = v;
      if (i == 0 || v > info.sBounds.fMax[k]) info.sBounds.fMax[k] = v;
    }
  info.qwDegenerateCount = 0;
  for (uint64_t t = 0; t < (uint64_t)w.iTriangleCount; ++t)
    if (IsDegenerate(w, t)) ++info.qwDegenerateCount;
}

// %g keeps at most six significant digits: 0.5 prints as "0.5", and 1234567 prints as
// "1.23457e+06".
std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string Point(const float p[3]) {
  return "(" + Number(p[0]) + ", " + Number(p[1]) + ", " + Number(p[2]) + ")";
}

int ReadAndMeasure(const std::string& path, SWorldInfo& info, std::string& error) {
  SWholeFile file;
  if (!ReadRegularFile(path, file, error)) return 0;
  SWorldView w;
  std::string parseError;
  // When parsing fails, a text OBJ gets its own hint to convert it; any other failure keeps the
  // parser's message under the user's path.
  if (!ParseWorld(file.pBytes.get(), file.qwSize, w, parseError)) {
    error = LooksLikeTextObj(file.pBytes.get(), file.qwSize)
                ? path +
                      ": is a text Wavefront OBJ model, not the viewer's binary world file; convert it with "
                      "vantrel-convert MODEL.obj World.obj"
                : ParserError(path, parseError);
    return 0;
  }
  // The result is built in a local and copied into info only on success, so a failing call leaves
  // info as it was.
  SWorldInfo out = {};
  out.qwFileSize = file.qwSize;
  out.qwUsedBytes = w.qwUsedBytes;
  out.iVertexCount = w.iVertexCount;
  out.iTriangleCount = w.iTriangleCount;
  out.dwTexVertexCount = w.dwNumTVerts;
  Measure(w, out);
  info = out;
  return 1;
}

}  // namespace

int ReadWorldInfo(const std::string& path, SWorldInfo& info, std::string& error) {
  try {
    return ReadAndMeasure(path, info, error);
  } catch (const std::bad_alloc&) {
    error = path + ": not enough memory to check the file";
    return 0;
  }
}

std::string FormatWorldInfo(const std::string& path, const SWorldInfo& info) {
  std::string s = "file: " + path + "\n";
  s += "file size: " + std::to_string(info.qwFileSize) + " bytes";
  // For example, a 1000-byte file whose parse used 960 bytes reports "(the last 40 are not read)".
  if (info.qwFileSize > info.qwUsedBytes)
    s += " (the last " + std::to_string(info.qwFileSize - info.qwUsedBytes) + " are not read)";
  s += "\n";
  s += "vertices: " + std::to_string(info.iVertexCount) + "\n";
  s += "triangles: " + std::to_string(info.iTriangleCount) + "\n";
  // The count is widened to 64 bits before multiplying, so three times a large int32 triangle
  // count cannot overflow.
  s += "indices: " + std::to_string((int64_t)info.iTriangleCount * 3) + "\n";
  s += "texture vertices: " + std::to_string(info.dwTexVertexCount) + "\n";
  if (info.bHasBounds)
    s += "bounding box: min " + Point(info.sBounds.fMin) + " max " + Point(info.sBounds.fMax) + "\n";
  else
    s += "bounding box: none (no vertices)\n";
  s += "degenerate triangles: " + std::to_string(info.qwDegenerateCount) + "\n";
  return s;
}
