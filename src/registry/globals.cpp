// The process-wide globals with their values at load.
#include "registry/globals.h"

JavaVM *currentJVM = nullptr;
int bsfInvokedBy = BSF_INVOKED_BY_NONE;
int vmDestroyed = 0;
int bShowErrorString = 1;
