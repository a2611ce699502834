// Telling a text Wavefront OBJ model (what .obj usually means) from the
// viewer's binary World.obj.
#ifndef VANTREL_TEXT_OBJ_H
#define VANTREL_TEXT_OBJ_H

#include <cstddef>

// True when the bytes start like a text OBJ: printable lines whose first word
// is an OBJ statement (v, vt, vn, f, o, g, s, mtllib, usemtl) or a comment.
bool LooksLikeTextObj(const unsigned char* bytes, size_t size);

#endif
