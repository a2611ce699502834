// XDG_CACHE_HOME as the XDG base directory rules read it: a relative path is
// invalid and taken as unset, so that no cache lands in the working folder.
#ifndef VANTREL_CACHE_HOME_H
#define VANTREL_CACHE_HOME_H

// The variable's value when it is an absolute path; null when it is unset,
// empty or relative.
const char* CacheHome();

// Unsets the variable when it is set but no absolute path, for the libraries
// that read it themselves (Mesa's shader cache). Call it before any thread
// starts.
void ForgetInvalidCacheHome();

#endif
