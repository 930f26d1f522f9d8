// The process-wide globals with their values at load.
#include "registry/globals.h"

JavaVM *currentJVM = nullptr;
int bsfInvokedBy = 0;
int vmDestroyed = 0;
int bShowErrorString = 1;
