// The Windows interpreter leaves the process's console and signal handling
// alone when it sets itself up, so there is nothing to keep.
#include "platform/host.h"

void PrepareInterpreterOnThisThread(void) {}

void SetUpInterpreterKeepingHostSignals(void) {}

int ThreadInterpreterMadeHere(void) { return 0; }
