// sRGB's encoding, which vertex colours are kept in (as colour textures
// are): a byte then spends its levels where the eye tells them apart, and
// the colours scanners and most formats give are already so encoded. The
// viewer's vertex shader decodes them.
#ifndef VANTREL_SRGBCOLOUR_H
#define VANTREL_SRGBCOLOUR_H

#include <cmath>
#include <cstdint>

// A linear value from 0 to 1 (clamped) encoded, from 0 to 1.
inline float SrgbOfLinear(float v) {
  v = v > 0 ? (v < 1 ? v : 1) : 0;  // NaN too
  return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
}

// A linear byte (0 to 255 for 0 to 1) as the encoded byte.
inline uint8_t SrgbByteOfLinearByte(uint8_t v) {
  return (uint8_t)std::lround(SrgbOfLinear(v / 255.0f) * 255);
}

#endif
