/*
 * Uses XDG_CACHE_HOME only when it is an absolute path, and unsets it otherwise.
 */
#include "CacheHome.h"

#include <cstdlib>

const char* CacheHome() {
  const char* value = std::getenv("XDG_CACHE_HOME");
  return value && value[0] == '/' ? value : nullptr;
}

void ForgetInvalidCacheHome() {
  if (std::getenv("XDG_CACHE_HOME") && !CacheHome()) unsetenv("XDG_CACHE_HOME");
}
