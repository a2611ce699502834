// PLY files whose surface is stored as triangle strips ("element tristrips",
// vertex_indices lists with -1 between strips): read here, since the model
// library keeps only the first triangle of such a file.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "Convert.h"

namespace {

// Body encodings named by the format line: text, or binary with the least or the most significant
// byte first.
enum EFormat { kAscii, kLittle, kBig };

struct SProperty {
  std::string sName;
  std::string sType;       // scalar type, or the item type of a list
  std::string sCountType;  // empty for a scalar
};

struct SElement {
  std::string sName;
  // The record count the header promises; CheckCounts bounds it by the body's size before any
  // record is read.
  uint64_t qwCount;
  std::vector<SProperty> vProperties;
};

struct SHeader {
  EFormat eFormat;
  std::vector<SElement> vElements;
  // Byte offset of the body within the file, just past the newline that ends the end_header line.
  size_t uBodyStart;
};

// Bytes of a PLY scalar type, under both its short and sized names; 0 marks a name this reader
// does not know, which ParseHeader refuses.
int TypeSize(const std::string& t) {
  if (t == "char" || t == "uchar" || t == "int8" || t == "uint8") return 1;
  if (t == "short" || t == "ushort" || t == "int16" || t == "uint16") return 2;
  if (t == "int" || t == "uint" || t == "int32" || t == "uint32" || t == "float" || t == "float32") return 4;
  if (t == "double" || t == "float64") return 8;
  return 0;
}

// The header's text, up to and including the end_header line.
int HeaderText(const unsigned char* bytes, size_t size, std::string& text, size_t& bodyStart) {
  // Only the first mebibyte is searched, and the file must begin with "ply". The text stops before
  // end_header, while bodyStart lies past that line's newline, so an "end_header\r\n" line still
  // starts the body at the right byte.
  const char* end = "end_header";
  const std::string head((const char*)bytes, std::min(size, (size_t)1 << 20));
  size_t at = head.find(end);
  if (head.compare(0, 3, "ply") != 0 || at == std::string::npos) return 0;
  size_t nl = head.find('\n', at);
  if (nl == std::string::npos) return 0;
  text = head.substr(0, at);
  bodyStart = nl + 1;
  return 1;
}

// Lines other than format, element and property (comments, the ply line) are passed over. Each
// property joins the latest element, so the order of the lines decides which element owns which
// property.
int ParseHeader(const unsigned char* bytes, size_t size, SHeader& h, std::string& error) {
  std::string text;
  if (!HeaderText(bytes, size, text, h.uBodyStart)) {
    error = "no PLY header";
    return 0;
  }
  std::istringstream lines(text);
  std::string line;
  bool haveFormat = false;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "format") {
      std::string f;
      words >> f;
      // An unknown format name falls to kBig here, but haveFormat stays false and the parse fails
      // below.
      h.eFormat = f == "ascii" ? kAscii : f == "binary_little_endian" ? kLittle : kBig;
      haveFormat = f == "ascii" || f == "binary_little_endian" || f == "binary_big_endian";
    } else if (word == "element") {
      SElement e;
      words >> e.sName >> e.qwCount;
      if (!words) {
        error = "a PLY element line without a count";
        return 0;
      }
      h.vElements.push_back(e);
    } else if (word == "property") {
      if (h.vElements.empty()) {
        error = "a PLY property before any element";
        return 0;
      }
      SProperty p;
      std::string type;
      words >> type;
      // A list line reads count type, item type, name: "property list uchar int vertex_indices"
      // gives count type uchar and item type int.
      if (type == "list")
        words >> p.sCountType >> p.sType >> p.sName;
      else {
        p.sType = type;
        words >> p.sName;
      }
      if (!TypeSize(p.sType) || (!p.sCountType.empty() && !TypeSize(p.sCountType))) {
        error = "unknown PLY property type in \"" + line + "\"";
        return 0;
      }
      h.vElements.back().vProperties.push_back(p);
    }
  }
  if (!haveFormat) error = "unknown PLY format";
  return haveFormat;
}

// Reads numbers from the body, in text or binary.
class CReader {
 public:
  CReader(const unsigned char* bytes, size_t size, size_t start, EFormat format)
      : pData(bytes), uSize(size), uAt(start), eFormat(format) {}

  // Text ignores the type and takes the next word. Binary takes exactly TypeSize bytes and copies
  // them into b least significant byte first, reversing them for a big-endian file.
  int Read(const std::string& type, double& value) {
    if (eFormat == kAscii) return ReadText(value);
    const int size = TypeSize(type);
    if (uAt + size > uSize) return 0;
    unsigned char b[8];
    for (int i = 0; i < size; ++i) b[i] = pData[uAt + (eFormat == kLittle ? i : size - 1 - i)];
    uAt += size;
    value = Decode(type, b);
    return 1;
  }

 private:
  // Takes the bytes Read gathered as the named type; a name not listed, that is double or float64,
  // is taken as 8 bytes.
  static double Decode(const std::string& t, const unsigned char* b) {
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    float f;
    double d;
    if (t == "char" || t == "int8") return std::memcpy(&i8, b, 1), i8;
    if (t == "uchar" || t == "uint8") return std::memcpy(&u8, b, 1), u8;
    if (t == "short" || t == "int16") return std::memcpy(&i16, b, 2), i16;
    if (t == "ushort" || t == "uint16") return std::memcpy(&u16, b, 2), u16;
    if (t == "int" || t == "int32") return std::memcpy(&i32, b, 4), i32;
    if (t == "uint" || t == "uint32") return std::memcpy(&u32, b, 4), u32;
    if (t == "float" || t == "float32") return std::memcpy(&f, b, 4), f;
    return std::memcpy(&d, b, 8), d;
  }

  // Skips blanks and line ends, then takes at most 63 characters as one word. The word is a number
  // only when strtod uses all of it: "2.5" gives 2.5, but "2,5" fails.
  int ReadText(double& value) {
    while (uAt < uSize && std::strchr(" \t\r\n", pData[uAt])) ++uAt;
    if (uAt >= uSize) return 0;
    char word[64];
    size_t n = 0;
    while (uAt < uSize && n + 1 < sizeof word && !std::strchr(" \t\r\n", pData[uAt]))
      word[n++] = pData[uAt++];
    word[n] = '\0';
    char* end = nullptr;
    value = std::strtod(word, &end);
    return end != word && *end == '\0';
  }

  const unsigned char* pData;
  size_t uSize;
  size_t uAt;
  EFormat eFormat;
};

// One strip's triangles, every second one turned round so that all keep the
// strip's winding; triangles with a repeated corner only join strips.
void AddStrip(const std::vector<uint32_t>& strip, std::vector<uint32_t>& indices) {
  // Triangle i is strip[i-2], strip[i-1], strip[i], with the first two swapped at odd i: strip 0 1
  // 2 3 gives (0,1,2) and (2,1,3). Fewer than three indices add nothing.
  for (size_t i = 2; i < strip.size(); ++i) {
    uint32_t a = strip[i - 2], b = strip[i - 1], c = strip[i];
    if (a == b || b == c || a == c) continue;
    if (i % 2) std::swap(a, b);
    indices.insert(indices.end(), {a, b, c});
  }
}

// Fans a polygon out from its first corner: 0 1 2 3 gives (0,1,2) and (0,2,3); fewer than three
// corners add nothing.
void AddFace(const std::vector<uint32_t>& face, std::vector<uint32_t>& indices) {
  for (size_t i = 2; i < face.size(); ++i) indices.insert(indices.end(), {face[0], face[i - 1], face[i]});
}

struct SPlyReadState {
  SWorldMesh sMesh;
  uint64_t qwVertices = 0;
};

// Reads one list: its length in the count type, then that many items, appending triangles to out.
// For strips a negative item closes the current strip, so 0 1 2 -1 3 4 5 gives two triangles; for
// faces a negative index is an error.
int ReadList(CReader& r, const SProperty& p, bool isStrip, std::vector<uint32_t>& out, std::string& error) {
  double count;
  // A length above 1e9 is refused before the loop can run that long; the cast below cuts a
  // fractional length to its whole part.
  if (!r.Read(p.sCountType, count) || count < 0 || count > 1e9) {
    error = "a list length is missing or impossible";
    return 0;
  }
  std::vector<uint32_t> items;
  std::vector<uint32_t>& indices = out;
  std::vector<uint32_t> strip;
  for (uint64_t k = 0; k < (uint64_t)count; ++k) {
    double v;
    if (!r.Read(p.sType, v)) {
      error = "the file ends inside a list";
      return 0;
    }
    if (isStrip && v < 0) {
      AddStrip(strip, indices);
      strip.clear();
      continue;
    }
    if (!(v >= 0) || v > 4294967295.0) {
      error = "a vertex index out of range";
      return 0;
    }
    strip.push_back((uint32_t)v);
  }
  // The last strip has no -1 after it, so it is closed here; a face's corners are fanned only now,
  // once all of them are read.
  if (isStrip)
    AddStrip(strip, indices);
  else
    AddFace(strip, indices);
  return 1;
}

// Every property of every record is read, wanted or not: a body offers no way to skip, and leaving
// one out would shift every later number. Only vertex x, y and z (a missing one stays 0) and the
// index lists of face or tristrips reach the mesh.
int ReadElement(CReader& r, const SElement& e, SWorldMesh& mesh, std::string& error) {
  const bool isVertex = e.sName == "vertex", isStrip = e.sName == "tristrips", isFace = e.sName == "face";
  for (uint64_t n = 0; n < e.qwCount; ++n) {
    float xyz[3] = {0, 0, 0};
    for (const SProperty& p : e.vProperties) {
      if (!p.sCountType.empty()) {
        std::vector<uint32_t> ignored;
        // The corner list may be named vertex_indices or vertex_index.
        const bool wanted = (isStrip || isFace) && (p.sName == "vertex_indices" || p.sName == "vertex_index");
        if (!ReadList(r, p, isStrip, wanted ? mesh.vIndices : ignored, error)) return 0;
        continue;
      }
      double v;
      if (!r.Read(p.sType, v)) {
        error = "the file ends inside element \"" + e.sName + "\"";
        return 0;
      }
      if (isVertex && p.sName.size() == 1 && p.sName[0] >= 'x' && p.sName[0] <= 'z')
        xyz[p.sName[0] - 'x'] = (float)v;
    }
    if (isVertex) mesh.vVertices.insert(mesh.vVertices.end(), {xyz[0], xyz[1], xyz[2]});
  }
  return 1;
}

// Counts a header promises must fit the body: every record takes at least
// one byte (two characters in text).
int CheckCounts(const SHeader& h, size_t bodySize, std::string& error) {
  // Elements without properties take no bytes and are passed over. Example: with a 100-byte body,
  // 80 vertices and 30 faces each pass alone, but together they claim 110 records and fail.
  uint64_t least = 0;
  for (const SElement& e : h.vElements) {
    if (e.vProperties.empty()) continue;
    if (e.qwCount > bodySize) {
      error = "element \"" + e.sName + "\" claims " + std::to_string(e.qwCount) +
              " records, more than the file holds";
      return 0;
    }
    least += e.qwCount;
  }
  if (least > bodySize) {
    error = "the header claims more records than the file holds";
    return 0;
  }
  return 1;
}

}  // namespace

// Tells a strip file by its header alone: true when a line after the first starts with "element
// tristrips " and a space.
bool IsStripPly(const unsigned char* bytes, size_t size) {
  std::string text;
  size_t body;
  if (!HeaderText(bytes, size, text, body)) return false;
  return text.find("\nelement tristrips ") != std::string::npos;
}

int ReadStripPly(const std::string& path, const unsigned char* bytes, size_t size, SWorldMesh& mesh,
                 std::string& error) {
  // Builds a local mesh and moves it into mesh only at the end, so on any failure mesh stays as it
  // was. Indices are checked after all elements are read, because only then is the vertex count
  // known.
  SHeader h;
  std::string why;
  if (!ParseHeader(bytes, size, h, why) || !CheckCounts(h, size - h.uBodyStart, why)) {
    error = path + ": cannot read the model: " + why;
    return 0;
  }
  SWorldMesh out;
  CReader reader(bytes, size, h.uBodyStart, h.eFormat);
  for (const SElement& e : h.vElements)
    if (!ReadElement(reader, e, out, why)) {
      error = path + ": cannot read the model: " + why;
      return 0;
    }
  const uint64_t vertices = out.vVertices.size() / 3;
  for (uint32_t i : out.vIndices)
    if (i >= vertices) {
      error = path + ": cannot read the model: vertex index " + std::to_string(i) + " of " +
              std::to_string(vertices) + " vertices";
      return 0;
    }
  // A file with vertices but no strip or face triangles is refused.
  if (out.vIndices.empty()) {
    error = path + ": the model has no triangles";
    return 0;
  }
  if (!CheckWorldCounts(vertices, out.vIndices.size() / 3, why)) {
    error = path + ": " + why;
    return 0;
  }
  out.qwFileVertices = vertices;
  mesh = std::move(out);
  return 1;
}
