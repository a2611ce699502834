// Culling by clusters: both passes draw only the runs of each object's
// triangles that can touch their view, in the order a whole draw would.
#include "CpGl.h"

void CCpGl::BuildObjectClusters() {
  std::vector<SCluster> clusters;
  std::vector<SObjectClusters> objects;
  size_t total = 0;
  for (int j = 0; pVertexArray && j < iGraphicObjectCount; ++j)
    total += ClusterCount((unsigned long)pGraphicObjectArray[j].iIndexCount);
  if (total > 0 && ResizeWithoutThrowing(clusters, total) &&
      ResizeWithoutThrowing(objects, (size_t)iGraphicObjectCount)) {
    size_t first = 0;
    for (int j = 0; j < iGraphicObjectCount; ++j) {
      const SGraphicObject& object = pGraphicObjectArray[j];
      const size_t count = ClusterCount((unsigned long)object.iIndexCount);
      BuildClusters(&pVertexArray[0].x, object.pIndexArray, (unsigned long)object.iIndexCount,
                    clusters.data() + first);
      objects[j] = SObjectClusters{object.pIndexArray, object.iIndexCount, first, count};
      first += count;
    }
  } else {
    clusters.clear();
  }
  AdoptObjectClusters(clusters);
  if (!vClusters.empty()) vObjectClusters.swap(objects);
}

void CCpGl::AdoptObjectClusters(std::vector<SCluster>& clusters) {
  vClusters.swap(clusters);
  vObjectClusters.clear();
  pClusteredIndexArray = nullptr;
  lClusteredIndexCount = 0;
  if (iGraphicObjectCount < 1 || !pVertexArray) {
    vClusters.clear();
    return;
  }
  const SGraphicObject& object = pGraphicObjectArray[0];
  pClusteredIndexArray = object.pIndexArray;
  lClusteredIndexCount = object.iIndexCount;
  // The passes allocate nothing per frame: room for every run, made once.
  // Without it every triangle is drawn, which the pictures cannot tell.
  if (!ReserveClusterRuns(vClusters.size()) || !ResizeWithoutThrowing(vObjectClusters, 1)) {
    vClusters.clear();
    vObjectClusters.clear();
    return;
  }
  vObjectClusters[0] = SObjectClusters{object.pIndexArray, object.iIndexCount, 0, vClusters.size()};
}

bool CCpGl::ReserveClusterRuns(size_t count) {
  return ResizeWithoutThrowing(vRunFirst, count) && ResizeWithoutThrowing(vRunCount, count) &&
         ResizeWithoutThrowing(vDrawCount, count) && ResizeWithoutThrowing(vDrawStart, count);
}

void CCpGl::DrawObject(int j) {
  const SGraphicObject& object = pGraphicObjectArray[j];
  // The clusters made for this index array as it stands: those of object j,
  // or of another object that draws the same array.
  const SObjectClusters* clustered = nullptr;
  for (size_t k = 0; k < vObjectClusters.size() && !clustered; ++k) {
    const SObjectClusters& c = vObjectClusters[((size_t)j + k) % vObjectClusters.size()];
    if (c.pIndexArray == object.pIndexArray && c.iIndexCount == object.iIndexCount && c.iCount > 0)
      clustered = &c;
  }
  if (!bCullClusters || !clustered) {
    glDrawElements(object.dwPrimitive, (GLsizei)object.iIndexCount, GL_UNSIGNED_INT, object.pIndexArray);
    return;
  }

  GLfloat projection[16], modelView[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
  size_t runs = VisibleRuns(vClusters.data() + clustered->iFirst, clustered->iCount,
                            FrustumOf(projection, modelView), vRunFirst.data(), vRunCount.data());
  for (size_t k = 0; k < runs; ++k) {
    vDrawCount[k] = (GLsizei)vRunCount[k];
    vDrawStart[k] = object.pIndexArray + vRunFirst[k];
  }
  if (runs == 1) {
    glDrawElements(object.dwPrimitive, vDrawCount[0], GL_UNSIGNED_INT, vDrawStart[0]);
  } else if (runs > 1 && glMultiDrawElements) {
    glMultiDrawElements(object.dwPrimitive, vDrawCount.data(), GL_UNSIGNED_INT, vDrawStart.data(),
                        (GLsizei)runs);
  } else {
    for (size_t k = 0; k < runs; ++k)
      glDrawElements(object.dwPrimitive, vDrawCount[k], GL_UNSIGNED_INT, vDrawStart[k]);
  }
}
