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

// Point clouds: files of points and no faces, kept as a mesh of vertices
// without triangles (each vertex a point), with their colours and normals
// when the file has them. Every reader refuses, in one line naming the file,
// counts that disagree with what the file holds, a file cut short and a
// point that is not at a finite place.
//
// XYZ and PTS text: a point a line, its numbers parted by spaces, tabs or
// commas: x y z; x y z r g b (colours 0 to 255); x y z nx ny nz r g b; with
// an intensity after z (x y z i, x y z i r g b), which is not kept. Every
// point line has as many numbers as the first. A line holding one whole
// number is a count of the lines after it (PTS's, one per scan), which must
// agree with them. Lines starting with # or // and empty lines are skipped.
int ReadPointText(const std::string& path, const CModelBytes& bytes, SWorldMesh& mesh, std::string& error);

// PCD, ASCII and binary (binary_compressed is refused): fields x, y and z,
// rgb or rgba (packed in a float or a 32-bit word, 0x00RRGGBB) and
// normal_x, normal_y and normal_z; other fields are skipped. POINTS must
// be WIDTH x HEIGHT. A point whose x, y or z is NaN is a hole of an
// organised cloud (no measurement there) and is left out; an infinite one
// is refused.
int ReadPcd(const std::string& path, const CModelBytes& bytes, SWorldMesh& mesh, std::string& error);

// The extensions of the point formats read only by the readers above.
bool IsPointFormat(const std::string& extension);

// A cloud as the readers hand it on: at least one point, every one at a
// finite place, counts World.obj can hold; grey when it has no colours.
int FinishPointCloud(const std::string& path, SWorldMesh& mesh, std::string& error);

#endif
