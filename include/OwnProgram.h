// The running program's own file, for finding the programs installed (or
// built) beside it.
#ifndef VANTREL_OWN_PROGRAM_H
#define VANTREL_OWN_PROGRAM_H

#include <string>

// The absolute path of this process's executable, links resolved; empty
// when the system does not say.
std::string OwnProgramPath();

#endif
