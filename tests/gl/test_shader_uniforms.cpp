// The uniforms that the light pass hands the main program: the light's view
// and projection, the first light's position, the camera position and the
// light-map switch, with their reports when a uniform is missing or wrong.
#include "PassTestSupport.h"

#include <map>

using namespace passtest;

namespace {

// The uniforms and their types; a case may leave one out or retype it.
const char* const kUniformNames[5] = {"view", "proj", "lpos", "cpos", "lmap"};
// Every name in kUniformNames must have an entry here, because UniformShader looks each one up
// with at(), which throws on an unknown name.
const std::map<std::string, std::string> kUniformTypes = {
    {"view", "mat4"}, {"proj", "mat4"}, {"lpos", "vec3"}, {"cpos", "vec3"}, {"lmap", "int"}};

// A main program that reads every uniform it declares, so none is optimised away.
std::string UniformShader(const std::string& missing = "", const std::string& retyped = "",
                          const std::string& newType = "") {
  // The two samplers are declared and sampled in every variant, so leaving out or retyping a
  // uniform never affects them.
  std::string declarations = "uniform sampler2D tex;\nuniform sampler2D sha;\n";
  std::string uses = "  vec4 v = vec4(0.0);\n";
  for (const char* name : kUniformNames) {
    // The pointer is compared against a std::string, so the match is by content. The default empty
    // string matches no name and skips nothing.
    if (name == missing) continue;
    // Only the named uniform takes newType; all others keep their listed type. A type with none of
    // the branches below is declared but never read.
    std::string type = name == retyped ? newType : kUniformTypes.at(name);
    declarations += "uniform " + type + " " + name + ";\n";
    // Each type gets a read that compiles. For example, view retyped as vec4 becomes "v += view;"
    // and cpos as float becomes "v += vec4(cpos);".
    if (type == "mat4") uses += std::string("  v += ") + name + " * vec4(1.0);\n";
    if (type == "vec4") uses += std::string("  v += ") + name + ";\n";
    if (type == "vec3") uses += std::string("  v.xyz += ") + name + ";\n";
    if (type == "float") uses += std::string("  v += vec4(") + name + ");\n";
    if (type == "int") uses += std::string("  v += vec4(float(") + name + "));\n";
  }
  return declarations + "void main() {\n" + uses +
         "  gl_FragColor = texture2D(tex, gl_TexCoord[0].xy) + texture2D(sha, gl_TexCoord[0].xy) + v;\n}\n";
}

// The buffer holds 16 floats preset to -12345, so elements the driver does not write are visible
// as that value. It is trimmed to count afterwards. A missing uniform records a failure, but the
// read is still attempted.
std::vector<float> ReadFloats(GLhandleARB program, const char* name, int count) {
  std::vector<float> values(16, -12345.0f);
  GLint loc = glGetUniformLocation(program, name);
  EXPECT_NE(loc, -1) << name;
  glGetUniformfv(program, loc, values.data());
  values.resize(count);
  return values;
}

// The -12345 sentinel is returned unchanged if the driver writes nothing.
int ReadInt(GLhandleARB program, const char* name) {
  GLint value = -12345;
  GLint loc = glGetUniformLocation(program, name);
  EXPECT_NE(loc, -1) << name;
  glGetUniformiv(program, loc, &value);
  return value;
}

// The tolerance grows with the expected value. An element expected to be 50 may be off by 1e-4 *
// 51, about 0.005.
void ExpectMatrix(const std::vector<float>& actual, const SMatrix& expected, const char* what) {
  ASSERT_EQ(actual.size(), 16u);
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(actual[i], expected.m[i], 1e-4 * (1 + std::fabs(expected.m[i]))) << what << " element " << i;
}

// The comparison is exact, so positions must arrive with no arithmetic applied.
void ExpectVector(const std::vector<float>& actual, float x, float y, float z, const char* what) {
  EXPECT_EQ(actual, (std::vector<float>{x, y, z})) << what;
}

const std::vector<SVec> kQuadA = Square({0, 0, -2}, {1, 0, 0}, {0, 1, 0}, 0.5);
const std::vector<SVec> kQuadB = Square({0, 0, -4}, {1, 0, 0}, {0, 1, 0}, 0.5);

class ShaderUniformTest : public testing::Test {
 protected:
  // Two objects away from the origin, the camera moved, the switch on.
  void Build(const std::string& scene = UniformShader()) {
    SShaderFiles files;
    files.scene = scene;
    // Two quads at different depths give two graphic objects.
    gl = MakeScene(dir, {kQuadA, kQuadB}, files);
    ASSERT_TRUE(gl);
    OneObjectPerQuad(*gl, 2);
    // Both objects get distinct, non-zero positions. A uniform that picked up an object's position
    // would then differ from the expected light and camera values.
    gl->pGraphicObjectArray[0].x = 1.5f;
    gl->pGraphicObjectArray[0].y = -2.0f;
    gl->pGraphicObjectArray[0].z = 3.0f;
    gl->pGraphicObjectArray[1].x = -4.0f;
    gl->pGraphicObjectArray[1].y = 5.0f;
    gl->pGraphicObjectArray[1].z = 6.0f;
    gl->sPos = Vector3f(10.0f, 20.5f, -30.0f);
    // The switch is on, so reading lmap as 1 tells a sent value from an unset uniform's zero.
    gl->lmap = 1;
  }

  std::string RenderLights() {
    // The captured text is whatever the pass prints; it stays empty when every uniform is found
    // and set.
    return CaptureOutput([&] { gl->RenderLights(); });
  }

  ScratchDir dir;
  KeptPtr<TestGl> gl;
};

const SLightObject kFirstLight = MakeLight({3, -2, 7}, 25.0f, -40.0f, 0.4f, 0.3f, 0.5f, 50.0f);
const SLightObject kSecondLight = MakeLight({-8, 12, 1}, -15.0f, 130.0f, 0.25f, 0.6f, 2.0f, 300.0f);

TEST_F(ShaderUniformTest, LightPassSendsLightViewAndFrustumAndBothPositions) {
  Build();
  SetLights(*gl, {kFirstLight});
  EXPECT_EQ(RenderLights(), "");

  GLhandleARB p = gl->programObject;
  ExpectMatrix(ReadFloats(p, "view", 16), ViewMatrix(LightEye(kFirstLight)), "view");
  ExpectMatrix(ReadFloats(p, "proj", 16), FrustumMatrix(LightLens(kFirstLight)), "proj");
  ExpectVector(ReadFloats(p, "lpos", 3), 3, -2, 7, "lpos");
  ExpectVector(ReadFloats(p, "cpos", 3), 10.0f, 20.5f, -30.0f, "cpos");
  EXPECT_EQ(ReadInt(p, "lmap"), 1);
}

// The switch is turned off, so lmap must read 0 here rather than the 1 that Build sets.
TEST_F(ShaderUniformTest, WithTwoLightsPositionIsTheFirstsAndMatricesTheLasts) {
  Build();
  gl->lmap = 0;
  SetLights(*gl, {kFirstLight, kSecondLight});
  EXPECT_EQ(RenderLights(), "");

  GLhandleARB p = gl->programObject;
  ExpectMatrix(ReadFloats(p, "view", 16), ViewMatrix(LightEye(kSecondLight)), "view");
  ExpectMatrix(ReadFloats(p, "proj", 16), FrustumMatrix(LightLens(kSecondLight)), "proj");
  ExpectVector(ReadFloats(p, "lpos", 3), 3, -2, 7, "lpos");
  EXPECT_EQ(ReadInt(p, "lmap"), 0);
}

// Uniforms that are never set read back as zero after linking. Each iteration rebuilds the scene,
// so the two cases do not share state.
TEST_F(ShaderUniformTest, NothingIsSentWithoutALightOrWithoutAnObject) {
  for (bool noLight : {true, false}) {
    SCOPED_TRACE(noLight ? "no light" : "no object");
    Build();
    if (noLight)
      SetLights(*gl, {});
    else
      gl->iGraphicObjectCount = 0;
    EXPECT_EQ(RenderLights(), "");
    ExpectMatrix(ReadFloats(gl->programObject, "view", 16), SMatrix{}, "view");
    ExpectVector(ReadFloats(gl->programObject, "cpos", 3), 0, 0, 0, "cpos");
    EXPECT_EQ(ReadInt(gl->programObject, "lmap"), 0);
  }
}

// Each case pairs the uniform left out of the shader with the line printed when it cannot be
// found.
struct SMissingCase {
  const char* uniform;
  const char* message;
};

// Gives failures a readable parameter, the uniform's name, instead of raw bytes.
void PrintTo(const SMissingCase& c, std::ostream* os) { *os << c.uniform; }

class ShaderUniformMissingTest : public ShaderUniformTest,
                                 public testing::WithParamInterface<SMissingCase> {};

// One light and two objects: two calls, so two reports and nothing else.
TEST_P(ShaderUniformMissingTest, IsReportedOncePerCall) {
  Build(UniformShader(GetParam().uniform));
  SetLights(*gl, {kFirstLight});
  std::string message = GetParam().message;
  EXPECT_EQ(RenderLights(), message + message);
  // A single direct call prints the message exactly once, so each copy in the pass's output comes
  // from one call.
  EXPECT_EQ(CaptureOutput([&] { gl->PrepairShaders(); }), message);
}

// The name generator appends the uniform, giving test names such as IsReportedOncePerCall/view.
INSTANTIATE_TEST_SUITE_P(
    Uniforms, ShaderUniformMissingTest,
    testing::Values(SMissingCase{"view", "caaa ERROR!!!!!!!\n"}, SMissingCase{"proj", "daaa ERROR!!!!!!!\n"},
                    SMissingCase{"lpos", "eaaa ERROR!!!!!!!\n"}, SMissingCase{"cpos", "faaa ERROR!!!!!!!\n"},
                    SMissingCase{"lmap", "gaaa ERROR!!!!!!!\n"}),
    [](const testing::TestParamInfo<SMissingCase>& info) { return std::string(info.param.uniform); });

// The report carries the label under which the error is printed. The two matrices use ModelView
// and Projection rather than their uniform names.
struct SRetypedCase {
  const char* uniform;
  const char* type;
  const char* report;
};

void PrintTo(const SRetypedCase& c, std::ostream* os) { *os << c.uniform << " as " << c.type; }

class ShaderUniformRetypedTest : public ShaderUniformTest,
                                 public testing::WithParamInterface<SRetypedCase> {};

TEST_P(ShaderUniformRetypedTest, ErrorIsReportedRightAfterItsUniform) {
  // With nothing missing, every uniform is declared and only the chosen one changes type.
  Build(UniformShader("", GetParam().uniform, GetParam().type));
  SetLights(*gl, {kFirstLight});
  std::string report = GetParam().report;
  EXPECT_EQ(RenderLights(), report + report);
}

INSTANTIATE_TEST_SUITE_P(Uniforms, ShaderUniformRetypedTest,
                         testing::Values(SRetypedCase{"view", "vec4", "ModelView: invalid operation\n"},
                                         SRetypedCase{"proj", "vec3", "Projection: invalid operation\n"},
                                         SRetypedCase{"lpos", "vec4", "lpos: invalid operation\n"},
                                         SRetypedCase{"cpos", "float", "cpos: invalid operation\n"},
                                         SRetypedCase{"lmap", "float", "lmap: invalid operation\n"}),
                         [](const testing::TestParamInfo<SRetypedCase>& info) {
                           return std::string(info.param.uniform);
                         });

// An error raised before the call is still queued in GL when the call starts. The test expects it
// to appear once, under the first check's label, and no later check to report it again.
TEST_F(ShaderUniformTest, ErrorPendingBeforeTheCallIsReportedUnderTheFirstLabel) {
  Build();
  SetLights(*gl, {kFirstLight});
  glUseProgramObjectARB(gl->programObject);
  glEnable(0x7fff);  // no such capability
  EXPECT_EQ(CaptureOutput([&] { gl->PrepairShaders(); }), "ModelView: invalid enumerant\n");
}

}  // namespace
