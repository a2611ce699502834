// Texture creation: the empty render target, and images read from BMP files.
#include "CpGl.h"  // glew.h must come before the other OpenGL headers

#include <SDL.h>

#include <iostream>
#include <memory>
#include <string>

#include "Config.h"
#include "SceneFiles.h"
#include "BmpImage.h"
#include "WholeFile.h"

namespace {

// A new texture, bound, repeating, filtered by `filter` both ways.
GLuint NewRepeatingTexture(GLint filter) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return name;
}

GLuint MakeRenderTarget(GLuint x, GLuint y) {
  const GLuint name = NewRepeatingTexture(GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, x, y, 0, GL_RGBA, GL_UNSIGNED_INT, nullptr);
  return name;
}

GLuint UploadImage(GLuint x, GLuint y, const void* pixels) {
  const GLuint name = NewRepeatingTexture(GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, x, y, 0, GL_BGR, GL_UNSIGNED_BYTE, pixels);
  return name;
}

}  // namespace

// Reads the image file whole, opened without blocking: SDL would open a FIFO
// or a device in its place and wait on it.
bool ReadImageBytes(const char* name, SWholeFile& file, std::string& text) {
  std::string error;
  text.clear();
  if (ReadInputFile(name, kMaxImageFileBytes, file, error)) return true;
  if (!error.empty()) text = std::string("Error: ") + name + ": cannot be read: " + error + "\n";
  return false;
}

SDL_Surface* DecodeImage(const SWholeFile& file) {
  // SDL copies the pixels into its own surface, so the bytes can go after.
  return LoadBmpImage(SDL_RWFromConstMem(file.pBytes.get(), (int)file.qwSize));
}

GLuint MakeImageTexture(GLuint x, GLuint y, const char* name, SDL_Surface* image) {
  if (!image) {
    std::cout << "Failed to load image\n";
    return 0;
  }

  std::unique_ptr<unsigned char[]> converted;
  bool asIs = false;
  std::string error;
  if (!PrepareTextureImage(image, x, y, converted, asIs, error)) {
    SDL_FreeSurface(image);
    std::cout << "Error: " << name << ": " << error << "\n";
    std::cout << "Failed to load image\n";
    return 0;
  }

  std::cout << "image loaded\n";
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (asIs) SDL_LockSurface(image);
  GLuint texture = UploadImage(x, y, asIs ? image->pixels : converted.get());
  if (asIs) SDL_UnlockSurface(image);
  SDL_FreeSurface(image);
  return texture;
}

GLuint CCpGl::LoadTexture(GLuint x, GLuint y, const char* TextName) {
  if (TextName[0] == '\0') return MakeRenderTarget(x, y);
  SWholeFile file;
  std::string text;
  const bool read = ReadImageBytes(TextName, file, text);
  std::cout << text;
  return MakeImageTexture(x, y, TextName, read ? DecodeImage(file) : nullptr);
}
