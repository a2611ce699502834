// PCD point clouds (the point cloud library's own format): the header's
// fields, then the points as text or binary records (Readers.h says what
// is kept). The body is read a window at a time; only the points are held.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "Config.h"
#include "PlyFormat.h"
#include "NumberWord.h"
#include "Readers.h"
#include "TextParts.h"

namespace {

// A field's name, its bytes per value, its type letter and its value count, as the header gives
// them. A FIELDS word starts with these defaults; SIZE, TYPE and COUNT then set them. Its offset
// is the sum of the sizes of the fields before it.
struct SField {
  std::string sName;
  int iSize = 4;
  char cType = 'F';
  uint64_t qwCount = 1;
  size_t uOffset = 0;  // in a binary record
};

// qwHeight stays 1 when there is no HEIGHT line. bWidth and bPoints note whether WIDTH and POINTS
// were given, since both are required. qwBodyStart is the byte just after the DATA line's newline.
struct SPcdHeader {
  std::vector<SField> vFields;
  uint64_t qwWidth = 0, qwHeight = 1, qwPoints = 0;
  bool bPoints = false, bWidth = false;
  std::string sData;
  uint64_t qwBodyStart = 0;
};

// Channels: x, y, z, then the normal's three, then the colour.
enum { kX, kY, kZ, kNx, kNy, kNz, kRgb, kChannels };

// "rgba" shares the colour channel with "rgb". Any other name, such as intensity, gets -1 and its
// values are skipped.
int ChannelOf(const std::string& name) {
  const char* names[kChannels] = {"x", "y", "z", "normal_x", "normal_y", "normal_z", "rgb"};
  for (int k = 0; k < kChannels; ++k)
    if (name == names[k]) return k;
  return name == "rgba" ? kRgb : -1;
}

// from_chars reads no sign into an unsigned value, so "-1" and "+1" are refused. The word must be
// used to its end.
bool WholeNumber(const std::string& word, uint64_t& out) {
  const std::from_chars_result r = std::from_chars(word.data(), word.data() + word.size(), out);
  return r.ec == std::errc() && r.ptr == word.data() + word.size() && !word.empty();
}

// The header's lines up to DATA; 0 with the reason when one is wrong.
int ParsePcdHeader(const std::string& text, SPcdHeader& h, std::string& error) {
  size_t at = 0;
  std::vector<std::string> sizes, types, counts;
  // A last line with no newline is never read, so a DATA line must end with '\n' to count.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    std::istringstream line(text.substr(at, end - at));
    at = end + 1;
    std::string key, word;
    line >> key;
    if (key.empty() || key[0] == '#') continue;
    std::vector<std::string> words;
    while (line >> word) words.push_back(word);
    if (key == "VERSION" || key == "VIEWPOINT") continue;
    if (key == "FIELDS" || key == "COLUMNS") {
      for (const std::string& w : words) h.vFields.push_back(SField{w});
    } else if (key == "SIZE") {
      sizes = words;
    } else if (key == "TYPE") {
      types = words;
    } else if (key == "COUNT") {
      counts = words;
    } else if (key == "WIDTH" || key == "HEIGHT" || key == "POINTS") {
      uint64_t n;
      if (words.size() != 1 || !WholeNumber(words[0], n)) {
        error = key + " is not a count";
        return 0;
      }
      if (key == "WIDTH") h.qwWidth = n, h.bWidth = true;
      if (key == "HEIGHT") h.qwHeight = n;
      if (key == "POINTS") h.qwPoints = n, h.bPoints = true;
    } else if (key == "DATA") {
      // DATA ends the header, and its first word is the body's encoding. The lines after it are
      // the body, not header lines.
      h.sData = words.empty() ? "" : words[0];
      h.qwBodyStart = at;
      break;
    } else {
      error = "an unknown header line \"" + key.substr(0, 40) + "\"";
      return 0;
    }
  }
  if (h.sData.empty()) {
    error = "the header has no DATA line";
    return 0;
  }
  const size_t n = h.vFields.size();
  // COUNT may be left out, and then every field keeps the count 1. SIZE and TYPE must give one
  // word per field.
  if (n == 0 || sizes.size() != n || types.size() != n || (!counts.empty() && counts.size() != n)) {
    error = "FIELDS, SIZE, TYPE and COUNT do not name the same number of fields";
    return 0;
  }
  size_t offset = 0;
  for (size_t k = 0; k < n; ++k) {
    SField& f = h.vFields[k];
    uint64_t size = 0;
    f.cType = types[k].size() == 1 ? types[k][0] : '?';
    // Sizes may be 1, 2, 4 or 8 bytes, and a float needs 4 or 8. A count must be from 1 to 1<<20,
    // so no record can be zero bytes long.
    if (!WholeNumber(sizes[k], size) || (size != 1 && size != 2 && size != 4 && size != 8) ||
        (f.cType != 'F' && f.cType != 'I' && f.cType != 'U') || (f.cType == 'F' && size < 4) ||
        (!counts.empty() && (!WholeNumber(counts[k], f.qwCount) || f.qwCount == 0 || f.qwCount > 1 << 20))) {
      error = "field " + f.sName.substr(0, 40) + " has a size, type or count the format has not";
      return 0;
    }
    f.iSize = (int)size;
    // Records are packed with no padding. For x F4, y F4, z F4 and rgb U4, the offsets are 0, 4, 8
    // and 12, and the record is 16 bytes.
    f.uOffset = offset;
    offset += f.qwCount * size;
  }
  if (!h.bWidth || !h.bPoints) {
    error = "the header lacks WIDTH or POINTS";
    return 0;
  }
  // When WIDTH times HEIGHT would pass 64 bits, the width is raised to the largest value before
  // the check. A HEIGHT of 0 lets only POINTS 0 through.
  if (h.qwHeight != 0 && h.qwWidth > UINT64_MAX / h.qwHeight) h.qwWidth = UINT64_MAX;
  if (h.qwWidth * h.qwHeight != h.qwPoints) {
    error = "POINTS " + std::to_string(h.qwPoints) + " is not WIDTH " + std::to_string(h.qwWidth) +
            " x HEIGHT " + std::to_string(h.qwHeight);
    return 0;
  }
  return 1;
}

double FieldValue(const SField& f, const unsigned char* at) {
  if (f.cType == 'F') {
    if (f.iSize == 8) {
      double d;
      std::memcpy(&d, at, 8);
      return d;
    }
    float v;
    std::memcpy(&v, at, 4);
    return v;
  }
  uint64_t u = 0;
  // Integers are copied into the low bytes of u. For a signed field, shifting left and back copies
  // the sign. For example, I2 bytes ff ff give 0xffff, and shifting by 48 gives -1.
  std::memcpy(&u, at, (size_t)f.iSize);  // little-endian, as the format's writers write it
  if (f.cType == 'U') return (double)u;
  const int shift = 64 - 8 * f.iSize;
  return (double)((int64_t)(u << shift) >> shift);
}

// A packed colour's bytes: a float's bits, or a 32-bit word's.
uint32_t PackedColour(const SField& f, double value, const unsigned char* raw) {
  uint32_t bits = 0;
  // For a 4-byte binary field, the record's own bits are used, whether it is float or U4. A text
  // value of type F gives the bits of the float it reads as, and any other gives its whole number.
  if (raw && f.iSize == 4) {
    std::memcpy(&bits, raw, 4);
  } else if (f.cType == 'F') {
    const float v = (float)value;
    std::memcpy(&bits, &v, 4);
  } else {
    bits = (uint32_t)(uint64_t)value;
  }
  return bits;
}

// The cloud as read: each point's channels from its values.
struct SPcdCloud {
  std::vector<float> vXyz, vNormals;
  std::vector<uint8_t> vRgba;
  bool bNormals = false, bColours = false;
  uint64_t qwHoles = 0;
  int iChannel[kChannels];  // the field of each channel, -1 none
};

void AddPoint(SPcdCloud& c, const double* v, const uint32_t colour) {
  // A point with NaN in x, y or z is counted as a hole but not kept. A non-finite normal is kept
  // as 0, 0, 0.
  if (std::isnan(v[kX]) || std::isnan(v[kY]) || std::isnan(v[kZ])) {
    ++c.qwHoles;  // no measurement here
    return;
  }
  for (int k = kX; k <= kZ; ++k) c.vXyz.push_back((float)v[k]);
  if (c.bNormals)
    for (int k = kNx; k <= kNz; ++k) c.vNormals.push_back(std::isfinite(v[k]) ? (float)v[k] : 0.0f);
  if (c.bColours) {
    // Red is bits 16 to 23, green bits 8 to 15 and blue the low byte. For example, 0x00ff8000
    // gives 255, 128, 0. Alpha is always 255.
    const uint8_t rgba[4] = {(uint8_t)(colour >> 16), (uint8_t)(colour >> 8), (uint8_t)colour, 255};
    c.vRgba.insert(c.vRgba.end(), rgba, rgba + 4);
  }
}

int ReadBinary(const SPcdHeader& h, const CModelBytes& bytes, SPcdCloud& c, std::string& error) {
  const SField& last = h.vFields.back();
  // Offsets rise in field order, so the last field's end is the record's length.
  const uint64_t record = last.uOffset + last.qwCount * last.iSize;
  const uint64_t left = bytes.Size() - std::min<uint64_t>(h.qwBodyStart, bytes.Size());
  // The check divides rather than multiplying POINTS by the record length, which could overflow.
  // The min above keeps `left` at 0 when the body would start past the file's end.
  if (h.qwPoints > left / record) {
    error = "POINTS " + std::to_string(h.qwPoints) + " of " + std::to_string(record) + " bytes each need " +
            "more than the " + std::to_string(left) + " bytes after the header";
    return 0;
  }
  // About 1 MiB of records are read at a time. With 16-byte records that is 65536 points; a record
  // over 1 MiB is read alone.
  const uint64_t batch = std::max<uint64_t>(1, (1u << 20) / record);
  std::vector<unsigned char> buffer;
  for (uint64_t first = 0; first < h.qwPoints; first += batch) {
    const uint64_t n = std::min(batch, h.qwPoints - first);
    buffer.resize(n * record);
    if (bytes.ReadAt(h.qwBodyStart + first * record, buffer.data(), buffer.size()) != buffer.size()) {
      error = "the file cannot be read to its end";
      return 0;
    }
    for (uint64_t p = 0; p < n; ++p) {
      const unsigned char* at = &buffer[p * record];
      // Channels the fields lack stay 0. A field whose count is above 1 gives only its first
      // value.
      double v[kChannels] = {};
      uint32_t colour = 0;
      for (int k = 0; k < kChannels; ++k) {
        if (c.iChannel[k] < 0) continue;
        const SField& f = h.vFields[c.iChannel[k]];
        v[k] = FieldValue(f, at + f.uOffset);
        if (k == kRgb) colour = PackedColour(f, v[k], at + f.uOffset);
      }
      AddPoint(c, v, colour);
    }
  }
  return 1;
}

// Lines are split on '\n', so '\r' counts as a blank, and a CRLF line ends cleanly.
bool IsPcdBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The values of one text line into `line` (as many as it holds): their
// count, or -1 with the first word that is no number in `word`.
int64_t LineValues(const char* at, const char* end, std::vector<double>& line, std::string& word) {
  int64_t n = 0;
  for (;;) {
    while (at < end && IsPcdBlank(*at)) ++at;
    if (at == end) return n;
    const char* wordEnd = at;
    while (wordEnd < end && !IsPcdBlank(*wordEnd)) ++wordEnd;
    double v = 0;
    if (!NumberWord(at, wordEnd, v)) {
      word.assign(at, std::min<size_t>(wordEnd - at, 40));
      return -1;
    }
    // Values past the fields' total are counted but not stored. The count then reports the line as
    // too long.
    if ((uint64_t)n < line.size()) line[n] = v;
    ++n;
    at = wordEnd;
  }
}

// A text line's values as the cloud's next point.
void AddTextPoint(const SPcdHeader& h, const std::vector<double>& line, SPcdCloud& c) {
  double v[kChannels] = {};
  uint32_t colour = 0;
  for (int k = 0; k < kChannels; ++k) {
    if (c.iChannel[k] < 0) continue;
    uint64_t index = 0;
    // A field's first value sits after all values of the fields before it. With counts 1, 1, 1, 3,
    // the fourth field starts at index 3.
    for (int j = 0; j < c.iChannel[k]; ++j) index += h.vFields[j].qwCount;
    v[k] = line[index];
    if (k == kRgb) colour = PackedColour(h.vFields[c.iChannel[k]], v[k], nullptr);
  }
  AddPoint(c, v, colour);
}

// One text line read into the cloud (a blank one skipped): false, with why,
// when it is no point of the header's fields or one too many.
bool ReadTextLine(const SPcdHeader& h, const char* at, const char* end, std::vector<double>& line,
                  uint64_t& point, SPcdCloud& c, std::string& why) {
  std::string word;
  const int64_t n = LineValues(at, end, line, word);
  if (n < 0) {
    why = "point " + std::to_string(point) + ": \"" + word + "\" is not a number";
    return false;
  }
  // A blank line is skipped before the POINTS limit is checked, so blank lines at the end are
  // fine.
  if (n == 0) return true;
  if (point >= h.qwPoints) {
    why = "more points than POINTS " + std::to_string(h.qwPoints);
    return false;
  }
  if ((uint64_t)n != line.size()) {
    why = "point " + std::to_string(point) + " has " + std::to_string(n) + " values where the fields have " +
          std::to_string(line.size());
    return false;
  }
  AddTextPoint(h, line, c);
  ++point;
  return true;
}

// Text records: a point a line, each field's COUNT values in turn.
int ReadText(const SPcdHeader& h, const CModelBytes& bytes, SPcdCloud& c, std::string& error) {
  uint64_t values = 0;
  for (const SField& f : h.vFields) values += f.qwCount;
  uint64_t point = 0;
  std::string why;
  bool broken = false;
  std::vector<double> line(values);
  const int read = ParseTextInParts(
      bytes.After(h.qwBodyStart), 1,
      [&](unsigned, const char* first, const char* last) {
        // Reading stops at the first bad line. The merge callback below then returns false and
        // halts the reading.
        for (const char* at = first; at < last && !broken;) {
          const char* end = std::find(at, last, '\n');
          broken = !ReadTextLine(h, at, end, line, point, c, why);
          // A last line with no newline ends at `last` and is still read.
          at = end < last ? end + 1 : last;
        }
      },
      [&](unsigned, uint64_t) { return !broken; }, why);
  if (!read || broken) {
    error = why;
    return 0;
  }
  // A body with fewer lines than POINTS is refused too, so the count read always equals POINTS.
  if (point != h.qwPoints) {
    error = "POINTS says " + std::to_string(h.qwPoints) + ", and the file holds " + std::to_string(point);
    return 0;
  }
  return 1;
}

}  // namespace

int ReadPcd(const std::string& path, const CModelBytes& bytes, SWorldMesh& mesh, std::string& error) {
  std::vector<unsigned char> head((size_t)std::min<uint64_t>(bytes.Size(), kPlyHeaderMax));
  // The header is looked for only within the first kPlyHeaderMax bytes. A shorter file keeps only
  // the bytes actually read.
  head.resize(bytes.ReadAt(0, head.data(), head.size()));
  SPcdHeader h;
  std::string why;
  if (!ParsePcdHeader(std::string(head.begin(), head.end()), h, why)) {
    error = path + ": cannot read the points: " + why;
    return 0;
  }
  if (h.sData == "binary_compressed") {
    error = path +
            ": cannot read the points: binary_compressed PCD files are not read; save the cloud as "
            "binary or ascii";
    return 0;
  }
  SPcdCloud c;
  std::fill(c.iChannel, c.iChannel + kChannels, -1);
  for (size_t k = 0; k < h.vFields.size(); ++k) {
    const int channel = ChannelOf(h.vFields[k].sName);
    // When two fields share a channel's name, the first one is used.
    if (channel >= 0 && c.iChannel[channel] < 0) c.iChannel[channel] = (int)k;
  }
  if (c.iChannel[kX] < 0 || c.iChannel[kY] < 0 || c.iChannel[kZ] < 0) {
    error = path + ": cannot read the points: the fields have no x, y and z";
    return 0;
  }
  c.bNormals = c.iChannel[kNx] >= 0 && c.iChannel[kNy] >= 0 && c.iChannel[kNz] >= 0;
  c.bColours = c.iChannel[kRgb] >= 0;
  // Normals are read only when all three components are present. Otherwise all three are cleared,
  // so a lone normal_x is never read.
  if (!c.bNormals) c.iChannel[kNx] = c.iChannel[kNy] = c.iChannel[kNz] = -1;
  int read = 0;
  if (h.sData == "binary")
    read = ReadBinary(h, bytes, c, why);
  else if (h.sData == "ascii")
    read = ReadText(h, bytes, c, why);
  else
    why = "DATA " + h.sData.substr(0, 40) + " is none of ascii, binary and binary_compressed";
  if (!read) {
    error = path + ": cannot read the points: " + why;
    return 0;
  }
  SWorldMesh out;
  out.vVertices.swap(c.vXyz);
  out.vNormals.swap(c.vNormals);
  out.vColours.swap(c.vRgba);
  // qwFileVertices is the header's POINTS, holes included, not the number of points kept.
  out.qwFileVertices = h.qwPoints;
  // A cloud with no points at all, such as POINTS 0, passes this check and is left to
  // FinishPointCloud.
  if (out.vVertices.empty() && c.qwHoles > 0) {
    error = path + ": every one of its " + std::to_string(c.qwHoles) + " points is a hole (NaN)";
    return 0;
  }
  if (!FinishPointCloud(path, out, error)) return 0;
  mesh = std::move(out);
  return 1;
}
