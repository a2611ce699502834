#version 120
// Model mode's scene pass: the model and the ground lit by the one light and
// a soft environment, with soft shadows looked up in the depth map the light
// pass left in the render target, and the ground fading into the sky colour
// before its edge. Light is summed in linear units, where a white diffuse
// surface facing the light head-on gets sunLight from it; the sum is tone
// mapped and encoded to sRGB once, at the end.
//
// Surfaces are metal-roughness materials: Cook-Torrance with the GGX
// distribution, Smith's visibility (Schlick-GGX) and Schlick's Fresnel,
// over Lambert diffuse scaled by (1 - F) (1 - metal). The environment is a
// sky above a warm ground: diffuse from the hemisphere's irradiance,
// specular from the same two colours seen along the reflection with a
// horizon softened by roughness, weighted by an analytic fit of the
// split-sum's environment BRDF. The ground's shadow darkens only the
// direct light.

uniform sampler2D tex;    // unit 0: base colour (sRGB)
uniform sampler2D sha;    // unit 1: the light's packed depth map, nearest filtering
uniform sampler2D mrTex;  // unit 2: roughness in green, metal in blue
uniform sampler2D nTex;   // unit 3: tangent-space normal
uniform sampler2D eTex;   // unit 4: emission (sRGB)
uniform sampler2D oTex;   // unit 5: ambient occlusion in red
uniform mat4 view;        // the light's view: world to light eye space
uniform mat4 proj;        // the light's frustum
uniform vec3 lpos;        // the light's position
uniform vec3 cpos;        // the camera's position
uniform int lmap;         // 1: show the light and shadow term alone, in grey
uniform vec3 sky;         // the background, and the haze far ground fades into (as shown)
uniform vec2 fogRange;    // distances from the model's centre where the haze starts and ends

// The lighting, the same for every object.
uniform float sunLight;    // the direct light
uniform vec3 skyLight;     // the environment above the horizon
uniform vec3 groundLight;  // and below it
uniform float toneKnee;    // the tone map is linear up to here

// The object's material.
uniform vec4 baseColour;      // linear, multiplies the texture and the vertex colour
uniform vec2 metalRough;      // metal, roughness factors
uniform vec3 emissive;        // linear
uniform float normalScale;
uniform int greenDown;        // 1: the normal texture's green is -y
uniform float occlusion;      // the occlusion texture's strength
uniform int alphaMode;        // 0 opaque, 1 mask, 2 blend
uniform float alphaCutoff;
uniform vec4 maps;            // 1 where the slot has a texture: metal-rough, normal, emission, occlusion
uniform mat3 transforms[5];   // each slot's texture transform
uniform vec4 sets[2];         // each slot's coordinate set: slots 0-3, then 4
uniform float pointSize;      // a cloud's points' diameter (world units); 0 for triangles

varying vec3 vWorld;
varying vec3 vNormal;
varying vec4 vTexCoords;  // xy: the first set, zw: the second
varying vec4 vColour;     // the vertex's own colour (linear), white without one
#ifdef NORMAL_MAPS
varying vec4 vTangent;
#endif

const float kMapSize = 1024.0;
const float kMaxTan = 8.0;    // caps the slope-scaled bias on grazing surfaces
const float kMaxSlope = 8.0;  // caps the receiver's plane where the camera sees it edge-on
const float kPi = 3.14159265;
const float kMinRoughness = 0.045;  // a mirror's highlight would be one pixel or none
const float kUnlitShadow = 0.5;     // what a point without a normal keeps of its colour in shadow

float UnpackUnit(vec4 texel) {
  vec4 digits = floor(texel * 255.0 + 0.5);
  return dot(digits, vec4(1.0 / 256.0, 1.0 / 65536.0, 1.0 / 16777216.0, 1.0 / 4294967296.0));
}

float StoredDepth(vec2 uv) { return 1.0 - UnpackUnit(texture2D(sha, uv)); }

// How the fragment's map depth changes per unit of map coordinate, from the
// screen-space derivatives of (u, v, depth): each PCF tap is compared with
// the receiver's own plane at that tap, not with the fragment's depth, so a
// lit plane never shadows itself whatever the filter's width.
vec2 DepthSlope(vec3 ds_dx, vec3 ds_dy) {
  float det = ds_dx.x * ds_dy.y - ds_dx.y * ds_dy.x;
  if (abs(det) < 1e-20) return vec2(0.0);
  vec2 slope = vec2(ds_dy.y * ds_dx.z - ds_dx.y * ds_dy.z, ds_dx.x * ds_dy.z - ds_dy.x * ds_dx.z) / det;
  return clamp(slope, vec2(-kMaxSlope), vec2(kMaxSlope));
}

// Whether the receiver is in the light at one map texel, counting texels
// outside the map as lit, and texels nothing was drawn into (the ground
// casts no shadow): the receiver's plane, carried a texel or two beyond
// where the ground leaves the light's far plane, would otherwise compare
// as behind that plane's depth there and draw a dotted line across the
// ground.
float LitAt(vec2 texel, vec2 uv, float depth, vec2 slope, float bias) {
  vec2 centre = (texel + 0.5) / kMapSize;
  if (centre.x < 0.0 || centre.x > 1.0 || centre.y < 0.0 || centre.y > 1.0) return 1.0;
  float stored = StoredDepth(centre);
  if (stored >= 1.0) return 1.0;
  float receiver = depth + dot(centre - uv, slope);
  return step(receiver - bias, stored);
}

// The fraction of the light that reaches the fragment: percentage-closer
// filtering over a 4 x 4 texel square centred on uv. The square's edges cut
// through the outer ring of a 5 x 5 block of texels, whose comparisons are
// weighted by how much of each the square covers, so the light fades
// smoothly across a shadow's edge instead of in steps.
float FilteredVisibility(vec2 uv, float depth, vec2 slope, float bias) {
  vec2 corner = uv * kMapSize - 2.0;  // the square's lower left, in texels
  vec2 first = floor(corner);
  vec2 cut = corner - first;  // how far the square starts into its first texels
  float lit = 0.0;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      vec2 weight = vec2(i == 0 ? 1.0 - cut.x : (i == 4 ? cut.x : 1.0),
                         j == 0 ? 1.0 - cut.y : (j == 4 ? cut.y : 1.0));
      lit += weight.x * weight.y * LitAt(first + vec2(float(i), float(j)), uv, depth, slope, bias);
    }
  }
  return lit / 16.0;
}

// sRGB's encoding, within half a level of 255 everywhere: a fit on square
// roots, which cost a software renderer far less than pow's log and exp.
vec3 Encoded(vec3 c) {
  vec3 s1 = sqrt(c), s2 = sqrt(s1), s3 = sqrt(s2);
  vec3 fit = 0.662002687 * s1 + 0.684122060 * s2 - 0.323583601 * s3 - 0.0225411470 * c;
  return mix(12.92 * c, fit, step(0.0031308, c));
}

// Linear up to the knee, then a shoulder that nears 1 and never reaches it,
// with the same slope where they meet.
vec3 ToneMapped(vec3 x) {
  float room = 1.0 - toneKnee;
  vec3 over = max(x - toneKnee, 0.0) / room;
  return min(x, toneKnee) + room * over / (1.0 + over);
}

vec2 SlotUv(int slot) {
  vec4 set = slot < 4 ? sets[0] : sets[1];
  float which = slot == 0 ? set.x : slot == 1 ? set.y : slot == 2 ? set.z : slot == 3 ? set.w : set.x;
  vec2 uv = which > 0.5 ? vTexCoords.zw : vTexCoords.xy;
  return (transforms[slot] * vec3(uv, 1.0)).xy;
}

#ifdef NORMAL_MAPS
// The normal map's normal: the tangent frame from the vertices', or where
// the model has none, from the screen derivatives of position and texture
// coordinates (the frame glTF's would give a flat triangle).
vec3 MappedNormal(vec3 n) {
  vec2 uv = SlotUv(2);
  vec3 m = texture2D(nTex, uv).xyz * 2.0 - 1.0;
  if (greenDown == 1) m.y = -m.y;
  m.xy *= normalScale;
  vec3 t, b;
  if (dot(vTangent.xyz, vTangent.xyz) > 1e-12) {
    t = normalize(vTangent.xyz - n * dot(n, vTangent.xyz));
    b = cross(n, t) * (vTangent.w < 0.0 ? -1.0 : 1.0);
  } else {
    vec3 dpx = dFdx(vWorld), dpy = dFdy(vWorld);
    vec2 dux = dFdx(uv), duy = dFdy(uv);
    vec3 ry = cross(dpy, n), rx = cross(n, dpx);
    t = ry * dux.x + rx * duy.x;
    b = ry * dux.y + rx * duy.y;
    float size = max(dot(t, t), dot(b, b));
    if (size < 1e-20) return n;
    t *= inversesqrt(size);
    b *= inversesqrt(size);
  }
  return normalize(t * m.x + b * m.y + n * m.z);
}
#endif

// The environment's light on a diffuse surface (irradiance / pi).
vec3 Irradiance(vec3 n) { return mix(groundLight, skyLight, 0.5 + 0.5 * n.y); }

// The environment seen along r, as a surface of this roughness blurs it:
// the horizon sharp on a polished surface, spread over the sphere on a
// rough one, where it becomes the diffuse irradiance.
vec3 Reflected(vec3 r, float roughness) {
  float spread = mix(0.02, 1.0, roughness);
  return mix(groundLight, skyLight, smoothstep(-spread, spread, r.y));
}

// An analytic fit of the split sum's scale and bias on F0.
vec2 EnvironmentBrdf(float roughness, float nv) {
  vec4 r = roughness * vec4(-1.0, -0.0275, -0.572, 0.022) + vec4(1.0, 0.0425, 1.04, -0.04);
  float a004 = min(r.x * r.x, exp2(-9.28 * nv)) * r.x + r.y;
  return vec2(-1.04, 1.04) * a004 + r.zw;
}

void main() {
  vec2 baseUv = SlotUv(0);
  vec4 texel = texture2D(tex, baseUv);
  vec4 base = baseColour * vColour * texel;
  if ((alphaMode == 1 && base.a < alphaCutoff) || (alphaMode == 2 && base.a <= 0.0)) discard;
  vec2 fromCentre = gl_PointCoord * 2.0 - 1.0;
  if (pointSize > 0.0 && dot(fromCentre, fromCentre) > 1.0) discard;  // a point is a disc
  vec3 toLight = normalize(lpos - vWorld);
  vec3 toCamera = normalize(cpos - vWorld);
  vec3 n;
  if (pointSize > 0.0) {
    // A point's normal, turned to the camera; one without a normal faces
    // the light, for its shadow (it shows its colour unlit, below).
    n = dot(vNormal, vNormal) > 0.0 ? normalize(vNormal) : toLight;
    if (dot(n, toCamera) < 0.0 && dot(vNormal, vNormal) > 0.0) n = -n;
  } else {
    n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;  // a double-sided surface seen from behind
  }
#ifdef NORMAL_MAPS
  if (maps.y > 0.5) n = MappedNormal(n);
#endif
  float cosLight = dot(n, toLight);

  // The fragment in the light's map: coordinates in [0, 1] and the depth
  // along the light's axis, mapped like the light pass maps it.
  vec4 lightEye = view * vec4(vWorld, 1.0);
  vec4 lightClip = proj * lightEye;
  float a = proj[2][2];
  float b = proj[3][2];
  float nearPlane = b / (a - 1.0);
  float farPlane = b / (a + 1.0);
  float lightDistance = -lightEye.z;
  vec2 uv = lightClip.xy / lightClip.w * 0.5 + 0.5;
  float depth = (lightDistance - nearPlane) / (farPlane - nearPlane);
  // Derivatives are taken before any branch, where they are defined.
  vec2 slope = DepthSlope(dFdx(vec3(uv, depth)), dFdy(vec3(uv, depth)));

  float visibility = 0.0;  // surfaces turned away from the light get ambient only
  if (cosLight > 0.0) {
    bool outside = lightClip.w <= 0.0 || lightDistance > farPlane || uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 ||
                   uv.y > 1.0;
    if (outside) {
      visibility = 1.0;
    } else {
      // One map texel's width in world units at this distance.
      float texelWorld = 2.0 * lightDistance / (proj[0][0] * kMapSize);
      float tanLight = min(sqrt(max(1.0 - cosLight * cosLight, 0.0)) / cosLight, kMaxTan);
      float bias = (texelWorld * (0.15 + 0.35 * tanLight) + 2.0 * pointSize) / (farPlane - nearPlane);
      visibility = FilteredVisibility(uv, depth, slope, bias);
    }
  }

  float metal = metalRough.x, roughness = metalRough.y;
  if (maps.x > 0.5) {
    vec4 mr = texture2D(mrTex, SlotUv(1));
    roughness *= mr.g;
    metal *= mr.b;
  }
  roughness = clamp(roughness, kMinRoughness, 1.0);
  float alpha = roughness * roughness;
  vec3 f0 = mix(vec3(0.04), base.rgb, metal);
  vec3 diffuseColour = base.rgb * (1.0 - metal);
  float nv = max(dot(n, toCamera), 1e-4);

  vec3 direct = vec3(0.0);
  if (cosLight > 0.0) {
    vec3 halfway = normalize(toLight + toCamera);
    float nh = max(dot(n, halfway), 0.0);
    float a2 = alpha * alpha;
    float d = nh * nh * (a2 - 1.0) + 1.0;
    float distribution = a2 / (kPi * d * d);
    float k = alpha / 2.0;
    float smith = 0.25 / ((cosLight * (1.0 - k) + k) * (nv * (1.0 - k) + k));
    float edge = 1.0 - max(dot(toCamera, halfway), 0.0);
    float edge2 = edge * edge;
    vec3 fresnel = f0 + (1.0 - f0) * (edge2 * edge2 * edge);
    direct = sunLight * cosLight *
             (diffuseColour * (1.0 - fresnel) + kPi * distribution * smith * fresnel);
  }

  float ambientShare = 1.0;
  if (maps.w > 0.5) ambientShare = 1.0 + occlusion * (texture2D(oTex, SlotUv(4)).r - 1.0);
  vec2 ab = EnvironmentBrdf(roughness, nv);
  vec3 ambient = (diffuseColour * Irradiance(n) + Reflected(reflect(-toCamera, n), roughness) * (f0 * ab.x + ab.y)) *
                 ambientShare;
  vec3 glow = emissive;
  if (maps.z > 0.5) glow *= texture2D(eTex, SlotUv(3)).rgb;

  if (lmap == 1) {
    gl_FragColor = vec4(Encoded(ToneMapped(vec3(dot(Irradiance(n), vec3(1.0 / 3.0)) + sunLight * max(cosLight, 0.0) * visibility))), 1.0);
  } else {
    vec3 light = direct * visibility + ambient + glow;
    // A point without a normal shows its own colour as it is, darker in shadow.
    if (pointSize > 0.0 && dot(vNormal, vNormal) == 0.0) light = base.rgb * mix(kUnlitShadow, 1.0, visibility);
    vec3 shown = Encoded(ToneMapped(light));
    float haze = smoothstep(fogRange.x, fogRange.y, length(vWorld.xz));
    gl_FragColor = vec4(mix(shown, sky, haze), alphaMode == 2 ? base.a : 1.0);
  }
}
