// The PLY header and body, shared by the converter's own PLY readers.
#include "PlyFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "Config.h"

namespace ply {

namespace {

template <class T>
T Load(const unsigned char* b) {
  T v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

double Decode(EType t, const unsigned char* b) {
  switch (t) {
    case kInt8: return (int8_t)b[0];
    case kUint8: return b[0];
    case kInt16: return Load<int16_t>(b);
    case kUint16: return Load<uint16_t>(b);
    case kInt32: return Load<int32_t>(b);
    case kUint32: return Load<uint32_t>(b);
    case kFloat32: return Load<float>(b);
    default: return Load<double>(b);
  }
}

// Only these four bytes part words in a text body, so form feeds or other control bytes become
// part of a word and make it fail as a number.
bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One "property" line's words after the keyword; 0 on an unknown type.
int ParseProperty(std::istringstream& words, SProperty& p) {
  // For "property list uchar int vertex_indices", `a` is "list", `b` the count type "uchar", `c`
  // the item type "int", and the name is read after them; a scalar line such as "property float x"
  // gives type `a` and name `b`.
  std::string a, b, c;
  if (!(words >> a >> b)) return 0;
  if (a == "list") {
    if (!(words >> c)) return 0;
    p.eCountType = TypeOf(b);
    p.eType = TypeOf(c);
    words >> p.sName;
    if (p.eCountType == kNoType) return 0;
  } else {
    p.eType = TypeOf(a);
    p.sName = b;
  }
  return p.eType != kNoType;
}

// An element's count: decimal digits only ("-1" would wrap round to the
// largest count, "1e9" or "nan" mean nothing).
int ParseCount(const std::string& word, uint64_t& count) {
  // Only decimal digits are let through, so a leading '+' is refused too; from_chars still fails
  // on values past the uint64_t range, such as "18446744073709551616", so the end and error checks
  // are both needed.
  if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return 0;
  const std::from_chars_result r = std::from_chars(word.data(), word.data() + word.size(), count);
  return r.ec == std::errc() && r.ptr == word.data() + word.size();
}

}  // namespace

EType TypeOf(const std::string& t) {
  if (t == "char" || t == "int8") return kInt8;
  if (t == "uchar" || t == "uint8") return kUint8;
  if (t == "short" || t == "int16") return kInt16;
  if (t == "ushort" || t == "uint16") return kUint16;
  if (t == "int" || t == "int32") return kInt32;
  if (t == "uint" || t == "uint32") return kUint32;
  if (t == "float" || t == "float32") return kFloat32;
  if (t == "double" || t == "float64") return kFloat64;
  return kNoType;
}

int SizeOf(EType t) {
  // Indexed by the EType order, so this table must follow the enum; kNoType has size 0.
  static const int kSizes[] = {0, 1, 1, 2, 2, 4, 4, 4, 8};
  return kSizes[t];
}

int HeaderText(const unsigned char* bytes, size_t size, std::string& text, size_t& bodyStart) {
  // A header that does not end within kPlyHeaderMax bytes is treated as having no header at all.
  const std::string head((const char*)bytes, (size_t)std::min<uint64_t>(size, kPlyHeaderMax));
  const size_t end = head.find("\nend_header");
  if (head.compare(0, 3, "ply") != 0 || end == std::string::npos) return 0;
  // `end` points at the newline before "end_header", so this finds the newline ending that line;
  // anything else on it, such as a '\r', is skipped and the body starts after it.
  const size_t nl = head.find('\n', end + 1);
  if (nl == std::string::npos) return 0;
  text = head.substr(0, end);
  bodyStart = nl + 1;
  return 1;
}

int ParseHeader(const unsigned char* bytes, size_t size, SHeader& h, std::string& error) {
  std::string text;
  if (!HeaderText(bytes, size, text, h.uBodyStart)) {
    error = "no PLY header";
    return 0;
  }
  // "ply\r\n" and other first lines clear bPlain here, though they still parse.
  h.bPlain = text.compare(0, 4, "ply\n") == 0;
  std::istringstream lines(text);
  std::string line;
  bool haveFormat = false;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word, a, b;
    words >> word;
    if (word == "format") {
      words >> a >> b;
      h.bPlain = h.bPlain && b == "1.0";
      // A format word that is not known maps to kBig, but haveFormat stays false, so the header
      // fails; with several format lines the last one decides both.
      h.eFormat = a == "ascii" ? kAscii : a == "binary_little_endian" ? kLittle : kBig;
      haveFormat = a == "ascii" || a == "binary_little_endian" || a == "binary_big_endian";
    } else if (word == "element") {
      SElement e;
      std::string count;
      if (!(words >> e.sName >> count) || !ParseCount(count, e.qwCount)) {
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
      if (!ParseProperty(words, p)) {
        error = "unknown PLY property type in \"" + line + "\"";
        return 0;
      }
      h.vElements.back().vProperties.push_back(p);
    } else if (word == "comment" || word == "obj_info") {
      h.bNamesTexture = h.bNamesTexture || line.find("TextureFile") != std::string::npos;
    } else if (word != "ply" && !word.empty()) {
      h.bPlain = false;
    }
  }
  if (!haveFormat) error = "unknown PLY format";
  return haveFormat;
}

double CBody::Value(EType type, const unsigned char* at) const {
  // Big-endian values are reversed into `b` first; eight bytes hold the largest type.
  if (eFormat == kLittle) return Decode(type, at);
  unsigned char b[8];
  const int size = SizeOf(type);
  for (int i = 0; i < size; ++i) b[i] = at[size - 1 - i];
  return Decode(type, b);
}

bool CBody::Fill(size_t size) {
  // The bytes from the read position to the end of the file, counted before the window moves.
  const uint64_t fileLeft = qwSize - qwWindowStart - uAt;
  if (size > fileLeft) return false;
  const size_t kept = uEnd - uAt;
  if (kept > 0) std::memmove(vWindow.data(), vWindow.data() + uAt, kept);  // an empty window has no data()
  qwWindowStart += uAt;
  uAt = 0;
  uEnd = kept;
  // The window is filled to kPlyWindowBytes when the request is smaller, but never past the file's
  // end, and its storage only grows.
  const size_t want = (size_t)std::min<uint64_t>(std::max<uint64_t>(size, kPlyWindowBytes), fileLeft);
  if (vWindow.size() < want) vWindow.resize(want);
  // ReadAt may give fewer bytes than asked; the check below then reports the short read.
  uEnd += rBytes.ReadAt(qwWindowStart + uEnd, vWindow.data() + uEnd, want - uEnd);
  return uEnd >= size;
}

int CBody::ReadText(double& value) {
  for (;;) {
    while (uAt < uEnd && IsSpace(vWindow[uAt])) ++uAt;
    if (uAt < uEnd) break;
    if (!Fill(1)) return 0;
  }
  // The word, the window filled further while it reaches the window's end.
  size_t length = 1;
  for (;;) {
    while (uAt + length < uEnd && !IsSpace(vWindow[uAt + length])) ++length;
    // One byte past the word is asked for so its end can be seen; at the end of the file Fill
    // fails and the word ends where the bytes do.
    if (uAt + length < uEnd || !Fill(length + 1)) break;
  }
  // Keeps the word within the bytes the window holds.
  length = std::min(length, uEnd - uAt);
  const char* first = (const char*)vWindow.data() + uAt;
  const char* last = first + length;
  uAt += length;
  // from_chars refuses a leading '+'; a lone "+" leaves first equal to last and is refused below.
  if (*first == '+') ++first;
  const std::from_chars_result r = std::from_chars(first, last, value);
  // The whole word must be the number: "1.5x" or "nan1" fails.
  return first < last && r.ec == std::errc() && r.ptr == last;
}

int CheckedCount(double value, uint64_t most, uint64_t& count) {
  const double kTwoTo64 = 18446744073709551616.0;  // the first double no uint64_t holds
  // !(value >= 0) is true for NaN as well as negatives; 3.5 fails as a fraction and 1e20 as too
  // large for uint64_t.
  if (!(value >= 0) || value >= kTwoTo64 || value != std::floor(value)) return 0;
  count = (uint64_t)value;
  return count <= most;
}

uint64_t MostItems(const CBody& body, EType type) {
  // Text needs at least 2n - 1 characters for n items, so 5 bytes left allow 3 ("1 2 3"); binary
  // allows one item per SizeOf bytes, so 10 bytes of int32 allow 2.
  return body.IsText() ? (body.Left() + 1) / 2 : body.Left() / (size_t)SizeOf(type);
}

float ToFloat(double value) {
  const double most = std::numeric_limits<float>::max();
  if (value > most) return std::numeric_limits<float>::infinity();
  if (value < -most) return -std::numeric_limits<float>::infinity();
  return (float)value;  // NaN stays NaN; the mesh check refuses it
}

std::string NumberText(double value) {
  char text[40];
  // %.17g gives enough digits for any double to read back to the same value, and 40 characters
  // hold its longest form.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace ply
