// Culling by clusters: both passes draw only the runs of the first object's
// triangles that can touch their view, in the order a whole draw would.
#include "CpGl.h"

void CCpGl::BuildObjectClusters() {
  std::vector<SCluster> clusters;
  if (iGraphicObjectCount >= 1 && pVertexArray) {
    const SGraphicObject& object = pGraphicObjectArray[0];
    if (ResizeWithoutThrowing(clusters, ClusterCount((unsigned long)object.iIndexCount)))
      BuildClusters(&pVertexArray[0].x, object.pIndexArray, (unsigned long)object.iIndexCount,
                    clusters.data());
  }
  AdoptObjectClusters(clusters);
}

void CCpGl::AdoptObjectClusters(std::vector<SCluster>& clusters) {
  vClusters.swap(clusters);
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
  if (!ReserveClusterRuns(vClusters.size())) vClusters.clear();
}

bool CCpGl::ReserveClusterRuns(size_t count) {
  return ResizeWithoutThrowing(vRunFirst, count) && ResizeWithoutThrowing(vRunCount, count) &&
         ResizeWithoutThrowing(vDrawCount, count) && ResizeWithoutThrowing(vDrawStart, count);
}

void CCpGl::DrawObject(int j) {
  const SGraphicObject& object = pGraphicObjectArray[j];
  bool clustered = object.pIndexArray == pClusteredIndexArray && object.iIndexCount == lClusteredIndexCount &&
                   !vClusters.empty();
  if (!bCullClusters || !clustered) {
    glDrawElements(GL_TRIANGLES, (GLsizei)object.iIndexCount, GL_UNSIGNED_INT, object.pIndexArray);
    return;
  }

  GLfloat projection[16], modelView[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
  size_t runs = VisibleRuns(vClusters.data(), vClusters.size(), FrustumOf(projection, modelView),
                            vRunFirst.data(), vRunCount.data());
  for (size_t k = 0; k < runs; ++k) {
    vDrawCount[k] = (GLsizei)vRunCount[k];
    vDrawStart[k] = object.pIndexArray + vRunFirst[k];
  }
  if (runs == 1) {
    glDrawElements(GL_TRIANGLES, vDrawCount[0], GL_UNSIGNED_INT, vDrawStart[0]);
  } else if (runs > 1 && glMultiDrawElements) {
    glMultiDrawElements(GL_TRIANGLES, vDrawCount.data(), GL_UNSIGNED_INT, vDrawStart.data(), (GLsizei)runs);
  } else {
    for (size_t k = 0; k < runs; ++k)
      glDrawElements(GL_TRIANGLES, vDrawCount[k], GL_UNSIGNED_INT, vDrawStart[k]);
  }
}
