// The PLY format as the converter's own PLY readers (FacePly.cpp, StripPly.cpp)
// see it: the header's elements and properties, and the numbers of the body,
// in text or binary of either byte order.
#ifndef VANTREL_PLYFORMAT_H
#define VANTREL_PLYFORMAT_H

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "TextParts.h"

namespace ply {

enum EType { kNoType, kInt8, kUint8, kInt16, kUint16, kInt32, kUint32, kFloat32, kFloat64 };
enum EFormat { kAscii, kLittle, kBig };

struct SProperty {
  std::string sName;
  EType eType = kNoType;       // the scalar's type, or the list's item type
  EType eCountType = kNoType;  // kNoType for a scalar
};

struct SElement {
  std::string sName;
  uint64_t qwCount = 0;
  std::vector<SProperty> vProperties;
};

struct SHeader {
  EFormat eFormat = kAscii;
  std::vector<SElement> vElements;
  size_t uBodyStart = 0;
  bool bNamesTexture =
      false;  // a "TextureFile" comment, which the model library takes as the material's texture
  // Every line is one this reader knows, in format 1.0 with "ply\n" first:
  // a reader that must give exactly what the library gives leaves anything
  // else to it.
  bool bPlain = true;
};

EType TypeOf(const std::string& name);
int SizeOf(EType type);

// The header's text before its end_header line (within kPlyHeaderMax bytes),
// and where the body starts; 0 when there is none.
int HeaderText(const unsigned char* bytes, size_t size, std::string& text, size_t& bodyStart);

// Reads the header; 0, with the reason in `error`, when it has no end, no
// known format, an element without a count of decimal digits or a property
// of unknown type.
int ParseHeader(const unsigned char* bytes, size_t size, SHeader& h, std::string& error);

// Numbers from the body, text or binary, read from the file a window at a
// time (the whole body is never held); 0 at the end of the file, on a read
// that fails, or on a word that is no number.
class CBody {
 public:
  CBody(const CModelBytes& bytes, uint64_t start, EFormat format)
      : rBytes(bytes), qwSize(bytes.Size()), qwWindowStart(std::min(start, bytes.Size())), eFormat(format) {}

  int Read(EType type, double& value) {
    if (eFormat == kAscii) return ReadText(value);
    const unsigned char* at = Take((size_t)SizeOf(type));
    if (at) value = Value(type, at);
    return at != nullptr;
  }

  bool IsText() const { return eFormat == kAscii; }
  bool IsLittleEndian() const { return eFormat == kLittle; }

  // Bytes not yet read: no list or record count may ask for more.
  uint64_t Left() const { return qwSize - qwWindowStart - uAt; }
  uint64_t Size() const { return qwSize; }

  // The next `size` bytes of a binary body, or null when fewer are left;
  // they stay valid until the next Take or Read.
  const unsigned char* Take(size_t size) {
    if (uEnd - uAt < size && !Fill(size)) return nullptr;
    uAt += size;
    return vWindow.data() + uAt - size;
  }

  // The binary value of type `type` at `at`.
  double Value(EType type, const unsigned char* at) const;

 private:
  int ReadText(double& value);

  // At least `size` bytes in the window from uAt on: the rest moved to its
  // start and the window filled from the file; false when the file has
  // fewer left (or the read fails).
  bool Fill(size_t size);

  const CModelBytes& rBytes;
  uint64_t qwSize;
  uint64_t qwWindowStart;              // the file offset of vWindow[0]
  std::vector<unsigned char> vWindow;  // the body's bytes being read
  size_t uAt = 0, uEnd = 0;            // the next byte, and the end of those read
  EFormat eFormat;
};

// A number read from the body as a count or an index: 1 and `count` set when
// it is a whole number from 0 to `most`; 0 for NaN, infinities, negatives,
// fractions and numbers above `most`, which are never cast.
int CheckedCount(double value, uint64_t most, uint64_t& count);

// The most items of `type` a list may hold in the bytes left: one a byte in
// binary, one per two characters in text ("1 ").
uint64_t MostItems(const CBody& body, EType type);

// A double as the nearest float, infinite beyond the float range (a plain
// cast of such a value is undefined).
float ToFloat(double value);

// A number for a message, whatever it is (NaN, infinite, huge).
std::string NumberText(double value);

}  // namespace ply

#endif
