#version 120
// Model mode's vertex shader, for both passes: scene mode's, with the
// vertex colour (a scan's or glTF's colours; white where none were given),
// the second texture coordinates (unit 1) and, for a model with normal
// maps (NORMAL_MAPS defined), the tangent (unit 2: xyz, and w = +-1 the
// bitangent's side; all zero where the model has none). The fixed-function
// matrices hold the current pass's view. On a software renderer each
// varying costs every triangle its set-up: both sets of texture coordinates
// share one, and only a model that needs the tangents has them.

uniform vec3 cpos;  // camera position (scene pass only; zero in the light pass)
// A point cloud's points: their diameter in world units (0 for triangles),
// and half the viewport's height and the largest point, in pixels.
uniform float pointSize;
uniform vec2 pointScale;

varying vec3 vEye;
varying vec3 vWorld;
varying vec3 vNormal;  // objects only translate, so it is a world normal
varying vec4 vTexCoords;  // xy: the first set, zw: the second
varying vec4 vColour;
#ifdef NORMAL_MAPS
varying vec4 vTangent;
#endif

// Vertex colours come sRGB-encoded, as colour textures do.
vec3 LinearOf(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

void main() {
  vec4 eye = gl_ModelViewMatrix * gl_Vertex;
  vEye = eye.xyz;
  vWorld = transpose(mat3(gl_ModelViewMatrix)) * eye.xyz + cpos;
  vNormal = gl_Normal;
  vTexCoords = vec4(gl_MultiTexCoord0.xy, gl_MultiTexCoord1.xy);
  vColour = vec4(LinearOf(gl_Color.rgb), gl_Color.a);
#ifdef NORMAL_MAPS
  vTangent = gl_MultiTexCoord2;
#endif
  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
  if (pointSize > 0.0)
    gl_PointSize = clamp(pointSize * pointScale.x * gl_ProjectionMatrix[1][1] / gl_Position.w, 1.0, pointScale.y);
}
