// The PLY format as the converter's own PLY readers (FacePly.cpp, StripPly.cpp)
// see it: the header's elements and properties, and the numbers of the body,
// in text or binary of either byte order.
#ifndef VANTREL_PLYFORMAT_H
#define VANTREL_PLYFORMAT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

// The header's text before its end_header line (within the first megabyte),
// and where the body starts; 0 when there is none.
int HeaderText(const unsigned char* bytes, size_t size, std::string& text, size_t& bodyStart);

// Reads the header; 0, with the reason in `error`, when it has no end, no
// known format, an element without a count or a property of unknown type.
int ParseHeader(const unsigned char* bytes, size_t size, SHeader& h, std::string& error);

// Numbers from the body, text or binary; 0 at the end of the bytes or on a
// word that is no number.
class CBody {
 public:
  CBody(const unsigned char* bytes, size_t size, size_t start, EFormat format)
      : pData(bytes), uSize(size), uAt(start), eFormat(format) {}

  int Read(EType type, double& value) {
    if (eFormat == kAscii) return ReadText(value);
    const unsigned char* at = Take((size_t)SizeOf(type));
    if (at) value = Value(type, at);
    return at != nullptr;
  }

  bool IsText() const { return eFormat == kAscii; }

  // The next `size` bytes of a binary body, or null when fewer are left.
  const unsigned char* Take(size_t size) {
    if (size > uSize - uAt) return nullptr;
    uAt += size;
    return pData + uAt - size;
  }

  // The binary value of type `type` at `at`.
  double Value(EType type, const unsigned char* at) const;

 private:
  int ReadText(double& value);

  const unsigned char* pData;
  size_t uSize;
  size_t uAt;
  EFormat eFormat;
};

}  // namespace ply

#endif
