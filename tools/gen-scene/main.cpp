// vantrel-gen-scene: writes the viewer's sample scene, or a benchmark scene
// of a chosen size, as World.obj and tex2.bmp (and PLY, OBJ and STL copies
// of the mesh on request).
#include <cstdio>

#include "CommandLine.h"
#include "SceneGen.h"
#include "SceneShapes.h"

namespace {

// Used as the prefix of every error that Fail reports from main.
const char* const kGenProgram = "vantrel-gen-scene";

// Prints one fixed-width row (name padded to 28 columns, triangle count, the min and max corners,
// then a label), so the per-object rows and the final scene-bounds row line up under the header
// ListObjects prints.
void PrintBounds(const char* name, const SBounds& b, uint32_t triangles, const char* seenBy) {
  std::printf("%-28s %8u  (%7.1f %6.1f %7.1f) .. (%7.1f %6.1f %7.1f)  %s\n", name, triangles, b.fMin[0],
              b.fMin[1], b.fMin[2], b.fMax[0], b.fMax[1], b.fMax[2], seenBy);
}

// Tests only the centre of the bounding box, so an object reaching into a view with its centre
// outside both gets an empty label.
const char* SeenBy(const SBounds& b) {
  SPoint c = BoxCentre(b);
  bool light = InDefaultLightView(c.x, c.y, c.z), start = InStartView(c.x, c.y, c.z);
  return light && start ? "light, start view" : light ? "light" : start ? "start view" : "";
}

// One line per object: triangles, bounds, and whether the default light or
// the starting camera sees its centre.
void ListObjects(const std::vector<SSceneObject>& objects) {
  std::printf("%-28s %8s  %-50s  %s\n", "object", "triangles", "bounds (min .. max)", "centre seen by");
  for (const SSceneObject& object : objects) {
    SBounds b = MeshBounds(object.sMesh);
    // Objects that are not solid, such as the ground, get no label.
    PrintBounds(object.sName.c_str(), b, object.sMesh.TriangleCount(), object.bSolid ? SeenBy(b) : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  SGenOptions options;
  std::string error;
  if (!ParseGenOptions(argc, argv, options, error)) return Fail(kGenProgram, error);
  if (options.bHelp) {
    std::fputs(GenUsage().c_str(), stdout);
    return 0;
  }
  if (options.bVersion) {
    std::printf("vantrel-gen-scene %s\n", VANTREL_VERSION);
    return 0;
  }

  // A nonzero triangle count selects the seeded benchmark scene; zero selects the fixed sample
  // scene.
  std::vector<SSceneObject> objects =
      options.dwTriangles ? BuildBenchmarkScene(options.dwTriangles, options.qwSeed) : BuildSampleScene();
  // Listing has to come before merging, because MergeScene returns one mesh in which the objects
  // and their names are no longer kept apart.
  if (options.bList) ListObjects(objects);
  SMesh mesh = MergeScene(objects);
  // Nothing below uses the separate objects, so their meshes are released before writing.
  objects.clear();

  // The world file is written first, and any failing write returns at once, so the optional copies
  // and the texture after it are then not attempted.
  if (!WriteFileWith(
          options.sWorldPath, [&](const ByteSink& sink) { return WriteWorld(mesh, sink); }, error))
    return Fail(kGenProgram, error);
  if (!options.sPlyPath.empty() &&
      !WriteFileWith(
          options.sPlyPath, [&](const ByteSink& sink) { return WritePly(mesh, sink); }, error))
    return Fail(kGenProgram, error);
  if (!options.sObjPath.empty() &&
      !WriteFileWith(
          options.sObjPath, [&](const ByteSink& sink) { return WriteObj(mesh, sink); }, error))
    return Fail(kGenProgram, error);
  if (!options.sStlPath.empty() &&
      !WriteFileWith(
          options.sStlPath, [&](const ByteSink& sink) { return WriteStl(mesh, sink); }, error))
    return Fail(kGenProgram, error);
  // The texture does not depend on the scene, so both scene kinds get the same one.
  std::vector<unsigned char> texture = MakeTileTexture();
  if (!WriteFileWith(
          options.sTexturePath, [&](const ByteSink& sink) { return sink(texture.data(), texture.size()); },
          error))
    return Fail(kGenProgram, error);

  // Reached only when every requested file was written.
  std::printf("%s: %u vertices, %u triangles\n", options.sWorldPath.c_str(), mesh.VertexCount(),
              mesh.TriangleCount());
  PrintBounds("scene bounds", MeshBounds(mesh), mesh.TriangleCount(), "");
  std::printf("%s: 1024 x 1024, 24-bit\n", options.sTexturePath.c_str());
  return 0;
}
