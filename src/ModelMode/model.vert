#version 120
// Model mode's vertex shader, for both passes: scene mode's, with the
// vertex colour (a scan's or glTF's colours; white where none were given),
// the second texture coordinates (unit 1) and the tangent (unit 2: xyz, and
// w = +-1 the bitangent's side; all zero where the model has none). The
// fixed-function matrices hold the current pass's view.

uniform vec3 cpos;  // camera position (scene pass only; zero in the light pass)

varying vec3 vEye;
varying vec3 vWorld;
varying vec3 vNormal;  // objects only translate, so it is a world normal
varying vec2 vTexCoord;
varying vec2 vTexCoord1;
varying vec4 vTangent;
varying vec4 vColour;

void main() {
  vec4 eye = gl_ModelViewMatrix * gl_Vertex;
  vEye = eye.xyz;
  vWorld = transpose(mat3(gl_ModelViewMatrix)) * eye.xyz + cpos;
  vNormal = gl_Normal;
  vTexCoord = gl_MultiTexCoord0.xy;
  vTexCoord1 = gl_MultiTexCoord1.xy;
  vTangent = gl_MultiTexCoord2;
  vColour = gl_Color;
  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
