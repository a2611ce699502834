// The converter's own readers of Wavefront OBJ, STL and PLY files, in the
// importing process: faster than the model library and lighter on memory
// (the file is read in pieces, its text parsed on all cores), giving what the
// library gives. What they do not cover sets `handOver`: the library reads it.
#ifndef VANTREL_READERS_H
#define VANTREL_READERS_H

#include <string>
#include <vector>

#include "TextParts.h"
#include "WorldMesh.h"

namespace Assimp {
class IOSystem;
}

// OBJ: v (with w, or with a colour), vt, vn, f of three or four corners
// (v, v/vt, v//vn, v/vt/vn, negative indices), o, g, s, usemtl and mtllib
// (MTL files opened through `files`); comments and other lines skipped.
// Polygons of more corners, lines, points, curves and surfaces, and lines
// that are not numbers where numbers belong are handed over.
int ReadObj(const std::string& path, const CModelBytes& bytes, Assimp::IOSystem& files, SWorldMesh& mesh,
            std::vector<std::string>& notes, bool& handOver, std::string& error);

// STL, binary (with the per-facet colours) and text; text that is not plain
// facets of three vertices is handed over.
int ReadStl(const std::string& path, const CModelBytes& bytes, SWorldMesh& mesh, bool& handOver,
            std::string& error);

// PLY files made of triangle strips, read without the model library.
bool IsStripPly(const unsigned char* bytes, size_t size);
int ReadStripPly(const std::string& path, const unsigned char* bytes, size_t size, SWorldMesh& mesh,
                 std::string& error);

// PLY files of one vertex list and one list of triangles and quads, read
// without the model library and giving what it gives. Other PLYs (polygons,
// texture coordinates, materials, more elements) set `handOver`: the library
// reads those. The body is read from `bytes` a window at a time (the open
// file, or memory), and vertices are joined as they are read: the file's
// bytes and its unjoined positions are never held whole.
class CModelBytes;
bool IsFacePly(const unsigned char* bytes, size_t size);
int ReadFacePly(const std::string& path, const CModelBytes& bytes, SWorldMesh& mesh, bool& handOver,
                std::string& error);
int ReadFacePly(const std::string& path, const unsigned char* bytes, size_t size, SWorldMesh& mesh,
                bool& handOver, std::string& error);

#endif
