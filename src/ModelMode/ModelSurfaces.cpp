#include "ModelSurfaces.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "Config.h"

namespace {

struct SSurface {
  SMaterial sMaterial;
  SMaterialTextures sTextures;
  Vector3f sCentre{0, 0, 0};
  float fPointSize = 0;  // a cloud's points' diameter; 0 for triangles
};

// Where one program's uniforms are; looked up again when the program changes.
struct SSceneUniforms {
  GLhandleARB program = 0;
  GLint baseColour, metalRough, emissive, normalScale, greenDown, occlusion, alphaMode, alphaCutoff, maps,
      transforms, sets, pointSize, pointScale;
};

struct SDepthUniforms {
  GLhandleARB program = 0;
  GLint alphaCut, baseAlpha, baseTransform, baseSet, pointSize, pointScale;
};

struct SSurfaces {
  CCpGl* pGl = nullptr;
  std::vector<SSurface> vObjects;
  SSceneUniforms sScene;
  SDepthUniforms sDepth;
  // How each texture was last set to be sampled: one texture serves every
  // material naming its file, each with its own wrap and filter.
  std::unordered_map<GLuint, int> vSampling;
};

GLint WrapMode(int wrap) {
  return wrap == kWrapClamp ? GL_CLAMP_TO_EDGE : wrap == kWrapMirror ? GL_MIRRORED_REPEAT : GL_REPEAT;
}

// The texture bound on the active unit, `name`, sampled as material `m` asks.
void SetSampling(SSurfaces& s, GLuint name, const SMaterial& m) {
  const int sampling = m.iWrapU | m.iWrapV << 2 | (m.bNearest ? 16 : 0);
  auto last = s.vSampling.find(name);
  if (last != s.vSampling.end() && last->second == sampling) return;
  s.vSampling[name] = sampling;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, WrapMode(m.iWrapU));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, WrapMode(m.iWrapV));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, m.bNearest ? GL_NEAREST : GL_LINEAR);
}

const int kFirstSlotUnit = 1;  // slot k (after the base colour) on texture unit 1 + k; the map is on unit 1

void FindSceneUniforms(SSceneUniforms& u, GLhandleARB program) {
  u.program = program;
  const auto at = [&](const char* name) { return glGetUniformLocation(program, name); };
  u.baseColour = at("baseColour");
  u.metalRough = at("metalRough");
  u.emissive = at("emissive");
  u.normalScale = at("normalScale");
  u.greenDown = at("greenDown");
  u.occlusion = at("occlusion");
  u.alphaMode = at("alphaMode");
  u.alphaCutoff = at("alphaCutoff");
  u.maps = at("maps");
  u.transforms = at("transforms");
  u.sets = at("sets");
  u.pointSize = at("pointSize");
  u.pointScale = at("pointScale");
  const char* samplers[kTextureSlots] = {"tex", "mrTex", "nTex", "eTex", "oTex"};
  for (int slot = 1; slot < kTextureSlots; ++slot) glUniform1i(at(samplers[slot]), kFirstSlotUnit + slot);
}

void FindDepthUniforms(SDepthUniforms& u, GLhandleARB program) {
  u.program = program;
  u.alphaCut = glGetUniformLocation(program, "alphaCut");
  u.baseAlpha = glGetUniformLocation(program, "baseAlpha");
  u.baseTransform = glGetUniformLocation(program, "baseTransform");
  u.baseSet = glGetUniformLocation(program, "baseSet");
  u.pointSize = glGetUniformLocation(program, "pointSize");
  u.pointScale = glGetUniformLocation(program, "pointScale");
}

// A cloud's points round and sized by the shader, in the pass's viewport
// (the window, or the shadow map); triangles get a size of 0.
void SetPoints(const SSurface& surface, GLint size, GLint scale) {
  glUniform1f(size, surface.fPointSize);
  if (surface.fPointSize <= 0) return;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glUniform2f(scale, viewport[3] / 2.0f, kModelPointPixelsMax);
  glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
  glEnable(GL_POINT_SPRITE);
}

// The alpha below which the light passes: a see-through surface casts its
// shadow where it is at least half opaque.
float ShadowCut(const SMaterial& m) {
  return m.iAlphaMode == kAlphaMask ? m.fAlphaCutoff : m.iAlphaMode == kAlphaBlend ? 0.5f : 0.0f;
}

void SetDepth(SSurfaces& s, const SSurface& surface) {
  const SMaterial& m = surface.sMaterial;
  if (s.sDepth.program != s.pGl->emptyShader) FindDepthUniforms(s.sDepth, s.pGl->emptyShader);
  float transform[9];
  TextureTransformMatrix(m.sUses[kSlotBaseColour], transform);
  // The renderer has bound the base colour's texture on unit 0.
  const GLuint base = surface.sTextures.dwSlots[kSlotBaseColour];
  if (base != 0) SetSampling(s, base, m);
  glUniform1f(s.sDepth.alphaCut, ShadowCut(m));
  glUniform1f(s.sDepth.baseAlpha, m.fColour[3]);
  glUniformMatrix3fv(s.sDepth.baseTransform, 1, GL_FALSE, transform);
  glUniform1i(s.sDepth.baseSet, m.sUses[kSlotBaseColour].iTexCoord);
  SetPoints(surface, s.sDepth.pointSize, s.sDepth.pointScale);
}

void SetScene(SSurfaces& s, const SSurface& surface) {
  const SMaterial& m = surface.sMaterial;
  SSceneUniforms& u = s.sScene;
  if (u.program != s.pGl->programObject) FindSceneUniforms(u, s.pGl->programObject);
  glUniform4fv(u.baseColour, 1, m.fColour);
  glUniform2f(u.metalRough, m.fMetallic, m.fRoughness);
  glUniform3fv(u.emissive, 1, m.fEmissive);
  glUniform1f(u.normalScale, m.fNormalScale);
  glUniform1i(u.greenDown, m.bNormalGreenDown ? 1 : 0);
  glUniform1f(u.occlusion, m.fOcclusionStrength);
  glUniform1i(u.alphaMode, m.iAlphaMode);
  glUniform1f(u.alphaCutoff, m.fAlphaCutoff);
  float maps[4] = {};  // slots 1 to 4 (the base colour always has one: white without a file)
  float transforms[kTextureSlots * 9];
  float sets[8] = {};
  for (int slot = 0; slot < kTextureSlots; ++slot) {
    TextureTransformMatrix(m.sUses[slot], transforms + 9 * slot);
    sets[slot] = (float)m.sUses[slot].iTexCoord;
    const GLuint name = surface.sTextures.dwSlots[slot];
    if (name == 0) continue;
    if (slot == kSlotBaseColour) {  // bound on unit 0 by the renderer
      glActiveTextureARB(GL_TEXTURE0);
      SetSampling(s, name, m);
      continue;
    }
    maps[slot - 1] = 1;
    glActiveTextureARB(GL_TEXTURE0 + kFirstSlotUnit + slot);
    glBindTexture(GL_TEXTURE_2D, name);
    SetSampling(s, name, m);
  }
  glActiveTextureARB(GL_TEXTURE0);
  glUniform4fv(u.maps, 1, maps);
  glUniformMatrix3fv(u.transforms, kTextureSlots, GL_FALSE, transforms);
  glUniform4fv(u.sets, 2, sets);
  SetPoints(surface, u.pointSize, u.pointScale);
  if (m.iAlphaMode == kAlphaBlend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
  }
}

void BeforeDraw(int object, bool lightPass, void* data) {
  SSurfaces& s = *static_cast<SSurfaces*>(data);
  if (object < 0 || (size_t)object >= s.vObjects.size()) return;
  const SSurface& surface = s.vObjects[(size_t)object];
  if (surface.sMaterial.bDoubleSided) glDisable(GL_CULL_FACE);
  if (lightPass)
    SetDepth(s, surface);
  else
    SetScene(s, surface);
}

// The mean of an object's corners, as placed.
Vector3f CentreOf(const CCpGl& gl, const SGraphicObject& object) {
  double sum[3] = {0, 0, 0};
  for (long i = 0; i < object.iIndexCount; ++i) {
    const Vector3f& p = gl.pVertexArray[object.pIndexArray[i]];
    sum[0] += p.x;
    sum[1] += p.y;
    sum[2] += p.z;
  }
  const double n = std::max(1L, object.iIndexCount);
  return Vector3f((float)(sum[0] / n) + object.x, (float)(sum[1] / n) + object.y,
                  (float)(sum[2] / n) + object.z);
}

}  // namespace

std::string ShaderFor(const char* text, const SModelLooks& looks) {
  bool normalMaps = false;
  if (looks.bFound)
    for (const SMaterial& m : looks.sMaterials.vMaterials) normalMaps |= !m.TextureOf(kSlotNormal).empty();
  std::string shader = text;
  const size_t line = shader.find('\n');
  if (normalMaps && line != std::string::npos) shader.insert(line + 1, "#define NORMAL_MAPS\n");
  return shader;
}

void TextureTransformMatrix(const STextureUse& use, float out[9]) {
  // Materials.bin holds the transform in World.obj's own coordinates (the
  // converter has turned glTF's, whose v runs down, into them): uv' =
  // T(offset) R(-rotation) S(scale) uv, as rows [c su, s sv, ou; -s su, c sv, ov].
  const float c = std::cos(use.fRotation), s = std::sin(use.fRotation);
  const float su = use.fScale[0], sv = use.fScale[1];
  const float columns[9] = {c * su, -s * su, 0, s * sv, c * sv, 0, use.fOffset[0], use.fOffset[1], 1};
  std::copy(columns, columns + 9, out);
}

void AttachSurfaces(CCpGl& gl, const SModelLooks& looks, const std::vector<SMaterialTextures>& textures,
                    bool ground, float pointSize) {
  auto surfaces = std::make_shared<SSurfaces>();
  surfaces->pGl = &gl;
  std::vector<SSurface>& objects = surfaces->vObjects;
  objects.resize((size_t)std::max(0, gl.iGraphicObjectCount));
  const size_t modelObjects = objects.size() - (ground && !objects.empty() ? 1 : 0);
  for (size_t k = 0; k < modelObjects; ++k) {
    SSurface& surface = objects[k];
    surface.fPointSize = pointSize;
    if (!looks.bFound) continue;
    const uint32_t material = pointSize > 0 ? 0 : looks.sMaterials.vRuns[k].dwMaterial;
    surface.sMaterial = looks.sMaterials.vMaterials[material];
    if (material < textures.size()) surface.sTextures = textures[material];
    if (surface.sMaterial.iAlphaMode == kAlphaBlend)
      surface.sCentre = CentreOf(gl, gl.pGraphicObjectArray[k]);
  }
  if (modelObjects < objects.size()) {
    objects.back().sMaterial.fRoughness = kModelGroundRoughness;
  }
  for (int j = 0; j < gl.iGraphicObjectCount; ++j) {
    gl.pGraphicObjectArray[j].pBeforeDraw = BeforeDraw;
    gl.pGraphicObjectArray[j].pDrawData = surfaces.get();
  }
  gl.pDrawDataOwner = surfaces;
}

void OrderSurfaces(CCpGl& gl) {
  const SSurfaces* s = static_cast<const SSurfaces*>(gl.pDrawDataOwner.get());
  gl.vSceneOrder.clear();
  if (!s || s->vObjects.size() != (size_t)gl.iGraphicObjectCount) return;
  std::vector<std::pair<float, int>> seeThrough;
  for (int j = 0; j < gl.iGraphicObjectCount; ++j) {
    const SSurface& surface = s->vObjects[(size_t)j];
    if (surface.sMaterial.iAlphaMode != kAlphaBlend) {
      gl.vSceneOrder.push_back(j);
      continue;
    }
    const Vector3f d = Vector3f(surface.sCentre) - gl.sPos;
    seeThrough.push_back({-(d.x * d.x + d.y * d.y + d.z * d.z), j});
  }
  std::sort(seeThrough.begin(), seeThrough.end());
  for (const auto& t : seeThrough) gl.vSceneOrder.push_back(t.second);
}
