// XYZ and PTS point clouds: text of a point a line (Readers.h says which
// lines), parsed on all cores a piece of the file at a time.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "NumberWord.h"
#include "Readers.h"
#include "TextParts.h"

namespace {

const int kMostNumbers = 9;

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

// The numbers of one line: their count, or -1 with the first word that is
// no number in `word`, or kMostNumbers + 1 when there are more.
int LineNumbers(const char* at, const char* end, double* out, std::string& word) {
  int n = 0;
  for (;;) {
    while (at < end && IsSeparator(*at)) ++at;
    if (at == end) return n;
    const char* wordEnd = at;
    while (wordEnd < end && !IsSeparator(*wordEnd)) ++wordEnd;
    if (n == kMostNumbers) return kMostNumbers + 1;
    if (!NumberWord(at, wordEnd, out[n])) {
      word.assign(at, std::min<size_t>(wordEnd - at, 40));
      return -1;
    }
    ++n;
    at = wordEnd;
  }
}

// Where a line of `columns` numbers keeps its colour and normal: -1 none.
struct SColumns {
  int iColour = -1;
  int iNormal = -1;
};

bool ColumnsOf(int columns, SColumns& c) {
  switch (columns) {
    case 3: return true;
    case 4: return true;  // x y z intensity
    case 6: c.iColour = 3; return true;
    case 7: c.iColour = 4; return true;  // x y z intensity r g b
    case 9: c.iNormal = 3, c.iColour = 6; return true;
    default: return false;
  }
}

// A count line: PTS's number of the point lines after it.
struct SCountLine {
  uint64_t qwPointsBefore;  // in the part
  uint64_t qwLine;          // in the part, from 0
  uint64_t qwCount;
};

struct SPart {
  std::vector<float> vXyz, vNormals, vColours;  // colours as read, 0 to 255 (or 0 to 1)
  std::vector<SCountLine> vCounts;
  uint64_t qwLines = 0;
  int iColumns = 0;    // of the part's first point line
  std::string sError;  // after "line N: "
  uint64_t qwErrorLine = 0;

  void Clear() { *this = SPart(); }
  void Fail(uint64_t line, const std::string& why) {
    if (sError.empty()) sError = why, qwErrorLine = line;
  }
};

bool IsComment(const char* at, const char* end) {
  while (at < end && IsSeparator(*at)) ++at;
  return at == end || *at == '#' || (end - at >= 2 && at[0] == '/' && at[1] == '/');
}

void ParsePart(const char* first, const char* last, SPart& part) {
  part.Clear();
  double v[kMostNumbers];
  std::string word;
  SColumns columns;
  for (const char* at = first; at < last && part.sError.empty(); ++part.qwLines) {
    const char* end = std::find(at, last, '\n');
    const char* next = end < last ? end + 1 : last;
    const uint64_t line = part.qwLines;
    if (IsComment(at, end)) {
      at = next;
      continue;
    }
    const int n = LineNumbers(at, end, v, word);
    at = next;
    if (n < 0) {
      part.Fail(line, "\"" + word + "\" is not a number");
    } else if (n == 1) {
      if (!(v[0] >= 0 && v[0] == std::floor(v[0]) && v[0] < 1e15))
        part.Fail(line,
                  "a line of one number is a count of points, and " + std::to_string(v[0]) + " is none");
      else
        part.vCounts.push_back({part.vXyz.size() / 3, line, (uint64_t)v[0]});
    } else if (part.iColumns == 0 && !ColumnsOf(n, columns)) {
      part.Fail(
          line,
          "a point line of " + std::to_string(n) +
              " numbers; a point is x y z, x y z i, x y z r g b, x y z i r g b or x y z nx ny nz r g b");
    } else if (part.iColumns != 0 && n != part.iColumns) {
      part.Fail(line,
                std::to_string(n) + " numbers where the lines before hold " + std::to_string(part.iColumns));
    } else {
      part.iColumns = n;
      for (int k = 0; k < 3; ++k) part.vXyz.push_back((float)v[k]);
      if (columns.iColour >= 0)
        for (int k = 0; k < 3; ++k) part.vColours.push_back((float)v[columns.iColour + k]);
      if (columns.iNormal >= 0)
        for (int k = 0; k < 3; ++k) part.vNormals.push_back((float)v[columns.iNormal + k]);
    }
  }
}

// The merged cloud: the points so far, and the count line still open.
struct SCloud {
  std::vector<float> vXyz, vNormals, vColours;
  uint64_t qwLines = 0;
  int iColumns = 0;
  bool bCountOpen = false;
  SCountLine sOpen{};  // in the file: points before it, its line
  std::string sError;
};

std::string CountDisagrees(const SCountLine& c, uint64_t points) {
  return "the count on line " + std::to_string(c.qwLine + 1) + " says " + std::to_string(c.qwCount) +
         " points, and " + std::to_string(points - c.qwPointsBefore) + " follow it";
}

bool CloseCount(SCloud& cloud, uint64_t points) {
  if (cloud.bCountOpen && points - cloud.sOpen.qwPointsBefore != cloud.sOpen.qwCount) {
    cloud.sError = CountDisagrees(cloud.sOpen, points);
    return false;
  }
  cloud.bCountOpen = false;
  return true;
}

bool Merge(SCloud& cloud, const SPart& part) {
  const uint64_t before = cloud.vXyz.size() / 3;
  if (part.iColumns != 0 && cloud.iColumns != 0 && part.iColumns != cloud.iColumns) {
    cloud.sError = "line " + std::to_string(cloud.qwLines + 1) +
                   " (or one soon after): " + std::to_string(part.iColumns) +
                   " numbers where the lines before hold " + std::to_string(cloud.iColumns);
    return false;
  }
  for (const SCountLine& c : part.vCounts) {
    if (!CloseCount(cloud, before + c.qwPointsBefore)) return false;
    cloud.sOpen = {before + c.qwPointsBefore, cloud.qwLines + c.qwLine, c.qwCount};
    cloud.bCountOpen = true;
  }
  if (!part.sError.empty()) {
    cloud.sError = "line " + std::to_string(cloud.qwLines + part.qwErrorLine + 1) + ": " + part.sError;
    return false;
  }
  if (part.iColumns != 0) cloud.iColumns = part.iColumns;
  cloud.vXyz.insert(cloud.vXyz.end(), part.vXyz.begin(), part.vXyz.end());
  cloud.vNormals.insert(cloud.vNormals.end(), part.vNormals.begin(), part.vNormals.end());
  cloud.vColours.insert(cloud.vColours.end(), part.vColours.begin(), part.vColours.end());
  cloud.qwLines += part.qwLines;
  return true;
}

// Colours of 0 to 255, or of 0 to 1 when none is above 1.
std::vector<uint8_t> ColourBytes(const std::vector<float>& colours) {
  float most = 0;
  for (float c : colours) most = std::max(most, c);
  const float scale = most <= 1 ? 255.0f : 1.0f;
  std::vector<uint8_t> rgba;
  rgba.reserve(colours.size() / 3 * 4);
  for (size_t k = 0; k < colours.size(); k += 3) {
    for (int c = 0; c < 3; ++c) {
      const float v = colours[k + c] * scale;
      rgba.push_back(!(v > 0) ? 0 : v >= 255 ? 255 : (uint8_t)std::lround(v));
    }
    rgba.push_back(255);
  }
  return rgba;
}

}  // namespace

int ReadPointText(const std::string& path, const CModelBytes& bytes, SWorldMesh& mesh, std::string& error) {
  const unsigned threads = ParseThreads();
  std::vector<SPart> parts(threads);
  SCloud cloud;
  std::string why;
  const int read = ParseTextInParts(
      bytes, threads,
      [&](unsigned p, const char* first, const char* last) { ParsePart(first, last, parts[p]); },
      [&](unsigned p, uint64_t) { return Merge(cloud, parts[p]); }, why);
  if (!read) {
    error = path + ": " + why;
    return 0;
  }
  if (cloud.sError.empty()) CloseCount(cloud, cloud.vXyz.size() / 3);
  if (!cloud.sError.empty()) {
    error = path + ": cannot read the points: " + cloud.sError;
    return 0;
  }
  SWorldMesh out;
  out.vVertices.swap(cloud.vXyz);
  out.vNormals.swap(cloud.vNormals);
  for (float& n : out.vNormals)
    if (!std::isfinite(n)) n = 0;  // no direction: the viewer shows the point unlit
  if (!cloud.vColours.empty()) out.vColours = ColourBytes(cloud.vColours);
  if (!FinishPointCloud(path, out, error)) return 0;
  mesh = std::move(out);
  return 1;
}
