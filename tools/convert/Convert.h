// vantrel-convert's library, folder by folder: the mesh it works on
// (WorldMesh.h), the confined import (import/), our own readers (readers/),
// the looks (looks/), placement and up axis (placement/) and what it writes
// (writers/). main.cpp is the command line around it; the tests and fuzzers
// include this header to call any of it.
#ifndef VANTREL_CONVERT_H
#define VANTREL_CONVERT_H

#include "Import.h"
#include "Looks.h"
#include "Placement.h"
#include "Readers.h"
#include "WorldMesh.h"
#include "Writers.h"

#endif
