// The converter's own readers of Wavefront OBJ and STL files, in the
// importing process: faster than the model library and lighter on memory
// (the file is read in pieces, its text parsed on all cores), giving what the
// library gives. What they do not cover sets `handOver`: the library reads it.
#ifndef VANTREL_OWNREADERS_H
#define VANTREL_OWNREADERS_H

#include <string>
#include <vector>

#include "Convert.h"
#include "TextParts.h"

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

#endif
