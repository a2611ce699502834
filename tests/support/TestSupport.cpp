/*
 * Provides the helpers the tests share. A ScratchDir makes a fresh folder with mkdtemp and makes
 * it the working directory. Its destructor goes back to the previous directory and then deletes
 * the folder. The other helpers read and write files relative to that folder or the source tree,
 * capture standard output through googletest, and cut or patch file bytes. OutputSection picks out
 * one step's lines from captured output.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "WorldFile.h"

namespace {

std::string CurrentDir() {
  char buf[4096];
  // If getcwd fails, for example because the path is longer than the buffer, the result is "/".
  // The destructor then still has a directory to return to.
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

}  // namespace

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/vantrel-test-XXXXXX";
  char* made = mkdtemp(pattern);
  // On failure, sPath and sPrevious stay empty, so the destructor does nothing. ADD_FAILURE marks
  // the test as failed but lets it keep running.
  if (!made) {
    ADD_FAILURE() << "mkdtemp failed";
    return;
  }
  sPath = made;
  sPrevious = CurrentDir();
  if (chdir(sPath.c_str()) != 0) ADD_FAILURE() << "chdir " << sPath;
}

ScratchDir::~ScratchDir() {
  // The destructor leaves the folder before deleting it, so the process is never left inside a
  // removed directory.
  if (!sPrevious.empty() && chdir(sPrevious.c_str()) != 0) std::perror("chdir");
  if (!sPath.empty()) {
    // The path is single-quoted for the shell that std::system runs.
    std::string cmd = "rm -rf '" + sPath + "'";
    if (std::system(cmd.c_str()) != 0) std::perror("rm");
  }
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(sPath + "/" + name, std::ios::binary);
  out.write(bytes.data(), (std::streamsize)bytes.size());
  // ASSERT_TRUE in a void function returns from this function only, not from the calling test.
  ASSERT_TRUE(out.good()) << "cannot write " << name;
}

void ScratchDir::Write(const std::string& name, const std::vector<unsigned char>& bytes) const {
  Write(name, std::string(bytes.begin(), bytes.end()));
}

void ScratchDir::CopyData(const std::string& name) const {
  Write(name, ReadFileBytes(SourcePath("data/" + name)));
}

std::string ScratchDir::Read(const std::string& name) const { return ReadFileBytes(sPath + "/" + name); }

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A missing or unreadable file gives an empty string, not an error.
  s << in.rdbuf();
  return s.str();
}

std::string CaptureOutput(const std::function<void()>& body) {
  // Flushing both streams first keeps earlier buffered output out of the capture. Flushing again
  // after body makes sure its own output is included.
  std::cout.flush();
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  body();
  std::cout.flush();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

std::vector<unsigned char> Cut(std::vector<unsigned char> bytes, size_t size) {
  // resize also grows the copy with zero bytes when size is larger than the input.
  bytes.resize(size);
  return bytes;
}

std::vector<unsigned char> SetU32(std::vector<unsigned char> bytes, size_t offset, uint32_t value) {
  // Writing 0x01020304 at offset 4 sets bytes 4 to 7 to 04 03 02 01. offset + 4 must not exceed
  // the vector's size.
  for (int i = 0; i < 4; ++i) bytes[offset + i] = (unsigned char)(value >> (8 * i));
  return bytes;
}

std::string OutputSection(const std::string& output, const std::string& first, const std::string& last) {
  size_t begin = output.find(first);
  if (begin == std::string::npos) return "";
  size_t end = output.find(last, begin);
  // For output "a X b Y c", first "X" and last "Y" give "X b Y". The search for last starts at
  // begin, so a last that appears before first is ignored.
  return end == std::string::npos ? output.substr(begin) : output.substr(begin, end + last.size() - begin);
}

std::vector<unsigned char> MakeWorld(const std::vector<float>& vertices, const std::vector<uint32_t>& indices,
                                     const std::vector<float>& tvertices) {
  return EncodeWorld(vertices, indices, tvertices);
}

std::string SourcePath(const std::string& relative) {
  return std::string(VANTREL_SOURCE_DIR) + "/" + relative;
}
