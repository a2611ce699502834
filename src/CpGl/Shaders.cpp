// Shader programs: building both from their files, and handing the main
// program the light pass's uniforms.
#include "CpGl.h"  // glew.h must come before the other OpenGL headers

#include <GL/glu.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "Config.h"
#include "WholeFile.h"

namespace {

const int kLogSize = 2000;

// Reads one shader's text, NUL-terminated. A file that is not there, is no
// regular file (a FIFO would block the start-up) or is over kMaxShaderBytes
// is not read, and reads as a missing file after a line saying why.
bool ReadShaderText(const char* file, SWholeFile& text) {
  std::string error;
  if (ReadInputFile(file, kMaxShaderBytes, text, error)) return true;
  if (!error.empty()) std::cout << "Error: " << file << ": cannot be read: " << error << "\n";
  std::cout << "Failed to open file " << file << "\n";
  return false;
}

void WriteLabelledError(const char* label, GLenum e) {
  std::cout << label << (const char*)gluErrorString(e) << std::endl;
}

// Compiles and reports one shader's text; its compiler log is echoed and,
// when there is a debug log, kept there as a 2000-byte record. Returns 0
// when it does not compile.
int CompileShaderText(const char* shaderSource, int shaderLength, GLenum type, GLhandleARB& shader,
                      FILE* fDeb) {
  shader = glCreateShaderObjectARB(type);
  const GLcharARB* text = shaderSource;
  glShaderSourceARB(shader, 1, &text, nullptr);
  glCompileShaderARB(shader);

  GLint error = 0;
  glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &error);
  char errorLog[kLogSize] = {};
  GLsizei tempInt = 0;
  glGetInfoLogARB(shader, kLogSize, &tempInt, errorLog);

  std::printf("%s\n=======\n %d \n=======\n", shaderSource, shaderLength);
  std::printf("%s", errorLog);
  if (fDeb) std::fwrite(errorLog, 1, kLogSize, fDeb);

  if (error == 0) return 0;
  std::printf("prelink\n");
  return 1;
}

// Reads, compiles and reports one shader file. Returns 0 when the file
// cannot be opened or the shader does not compile.
int CompileShaderFile(const char* file, GLenum type, GLhandleARB& shader, FILE* fDeb) {
  SWholeFile source;
  if (!ReadShaderText(file, source)) return 0;
  // Within an int: the size is at most kMaxShaderBytes.
  return CompileShaderText((const char*)source.pBytes.get(), (int)source.qwSize, type, shader, fDeb);
}

// A link is judged by the link status too: a failed link raises no OpenGL error.
int LinkProgram(GLhandleARB program) {
  glLinkProgramARB(program);
  GLenum e = glGetError();
  if (e != GL_NO_ERROR) {
    std::cout << "Link Error\n";
    WriteLabelledError("", e);
    return 0;
  }
  GLint linked = 0;
  glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
  if (!linked) {
    char log[kLogSize] = {};
    GLsizei length = 0;
    glGetInfoLogARB(program, kLogSize, &length, log);
    std::string text = log;
    if (text.empty() || text.back() != '\n') text += '\n';
    std::cout << "Link Error\n" << text << std::flush;
    return 0;
  }
  return 1;
}

// The three shaders, each a file in the working folder or a text in memory.
struct SShaderSources {
  const char* pVertex;
  const char* pDepth;
  const char* pScene;
  bool bFiles;
};

int CompileShader(const SShaderSources& sources, const char* which, GLenum type, GLhandleARB& shader,
                  FILE* fDeb) {
  if (sources.bFiles) return CompileShaderFile(which, type, shader, fDeb);
  return CompileShaderText(which, (int)std::strlen(which), type, shader, fDeb);
}

int LoadShaderFiles(const SShaderSources& sources, GLhandleARB& programObject, GLhandleARB& emptyShader,
                    GLhandleARB& vertexShader, GLhandleARB& fragmentShader, FILE* fDeb) {
  programObject = glCreateProgramObjectARB();
  emptyShader = glCreateProgramObjectARB();

  if (!CompileShader(sources, sources.pVertex, GL_VERTEX_SHADER_ARB, vertexShader, fDeb)) return 0;
  glAttachObjectARB(emptyShader, vertexShader);
  glAttachObjectARB(programObject, vertexShader);
  GLenum e = glGetError();
  if (e != GL_NO_ERROR) {
    std::cout << "Attach Error\n";
    WriteLabelledError("", e);
    return 0;
  }

  if (!CompileShader(sources, sources.pDepth, GL_FRAGMENT_SHADER_ARB, fragmentShader, fDeb)) return 0;
  glAttachObjectARB(emptyShader, fragmentShader);
  if (!LinkProgram(emptyShader)) return 0;

  if (!CompileShader(sources, sources.pScene, GL_FRAGMENT_SHADER_ARB, fragmentShader, fDeb)) return 0;
  glAttachObjectARB(programObject, fragmentShader);
  if (!LinkProgram(programObject)) return 0;
  return 1;
}

// A missing uniform is reported on every look-up; its value is then sent to
// location -1, which OpenGL ignores.
GLint LocateUniform(GLhandleARB program, const char* name, const char* missingMessage) {
  GLint loc = glGetUniformLocation(program, name);
  if (loc == -1) std::cout << missingMessage;
  return loc;
}

void ReportPendingError(const char* label) {
  GLenum e = glGetError();
  if (e != GL_NO_ERROR) WriteLabelledError(label, e);
}

// The line for a debug.txt that is there but may not be written: never
// through a symbolic link or into a file with other hard links (either could
// be any file of the user's), never into a FIFO or a device.
void ReportUnwritableLog() {
  struct stat info;
  const bool there = lstat("debug.txt", &info) == 0;
  if (there && S_ISLNK(info.st_mode))
    std::cout << "Error: debug.txt is a symbolic link: shader logs are not kept\n";
  else if (there && S_ISREG(info.st_mode) && info.st_nlink > 1)
    std::cout << "Error: debug.txt has other hard links: shader logs are not kept\n";
  else if (there && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    std::cout << "Error: debug.txt is not a regular file: shader logs are not kept\n";
  else
    std::cout << "Error: cannot create debug.txt: shader logs are not kept\n";
}

// Opens debug.txt for the shader logs, created or emptied, but only when it
// is missing or a regular file of one name: the open follows no symbolic
// link and does not wait for a FIFO's reader, and the file is emptied only
// once it is known to be a regular file with no other hard link. Returns
// null, after one line, when it is not kept.
FILE* OpenDebugLog() {
  int fd = open("debug.txt", O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  struct stat info;
  if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink > 1)) {
    close(fd);
    fd = -1;
  }
  FILE* fDeb = nullptr;
  if (fd >= 0 && ftruncate(fd, 0) == 0 && fcntl(fd, F_SETFL, 0) == 0) fDeb = fdopen(fd, "w");
  if (!fDeb) {
    if (fd >= 0) close(fd);
    ReportUnwritableLog();
  }
  return fDeb;
}

// Builds both programs, then makes the scene program current with its
// shadow-map sampler on texture unit 1.
int LoadPrograms(CCpGl& gl, const SShaderSources& sources, FILE* fDeb) {
  int built =
      LoadShaderFiles(sources, gl.programObject, gl.emptyShader, gl.vertexShader, gl.fragmentShader, fDeb);
  ++gl.lSceneGeneration;
  if (built) std::printf("postlink\n");
  if (!built) return 0;

  std::cout << "tex\n";
  glUseProgramObjectARB(gl.programObject);
  WriteGlErrorLine();
  GLint loc = LocateUniform(gl.programObject, "tex", "aaaa ERROR!!!!!!!\n");

  std::cout << "sha\n";
  loc = LocateUniform(gl.programObject, "sha", "baaa ERROR!!!!!!!\n");
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, gl.pTextureArray[0]);
  glUniform1i(loc, 1);
  WriteGlErrorLine();
  return 1;
}

}  // namespace

int CCpGl::LoadShaders() {
  FILE* fDeb = OpenDebugLog();
  int built = LoadPrograms(*this, {"vshader.sh", "emptyshader.sh", "shader.sh", true}, fDeb);
  if (fDeb) std::fclose(fDeb);
  return built;
}

int CCpGl::BuildPrograms(const char* vertexText, const char* depthText, const char* sceneText) {
  return LoadPrograms(*this, {vertexText, depthText, sceneText, false}, nullptr);
}

void CCpGl::PrepairShaders() {
  GLfloat mat[16];
  GLfloat vec3[3];

  GLint loc = LocateUniform(programObject, "view", "caaa ERROR!!!!!!!\n");
  glGetFloatv(GL_MODELVIEW_MATRIX, mat);
  glUniformMatrix4fv(loc, 1, GL_FALSE, mat);
  ReportPendingError("ModelView: ");

  loc = LocateUniform(programObject, "proj", "daaa ERROR!!!!!!!\n");
  glGetFloatv(GL_PROJECTION_MATRIX, mat);
  glUniformMatrix4fv(loc, 1, GL_FALSE, mat);
  ReportPendingError("Projection: ");

  loc = LocateUniform(programObject, "lpos", "eaaa ERROR!!!!!!!\n");
  vec3[0] = pLightObjectArray[0].x;
  vec3[1] = pLightObjectArray[0].y;
  vec3[2] = pLightObjectArray[0].z;
  glUniform3fv(loc, 1, vec3);
  ReportPendingError("lpos: ");

  loc = LocateUniform(programObject, "cpos", "faaa ERROR!!!!!!!\n");
  vec3[0] = sPos.x;
  vec3[1] = sPos.y;
  vec3[2] = sPos.z;
  glUniform3fv(loc, 1, vec3);
  ReportPendingError("cpos: ");

  loc = LocateUniform(programObject, "lmap", "gaaa ERROR!!!!!!!\n");
  glUniform1i(loc, lmap);
  ReportPendingError("lmap: ");
}
