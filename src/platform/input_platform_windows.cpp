// Windows variant of the interpreter's per-thread input: the interpreter
// DLL's stream functions cannot be given a stand-in here, so every thread's
// interpreter reads the process's standard input.
#include "platform/input_platform.h"

InputStandIn *OpenInputStandIn(InputRead, void *) { return nullptr; }

void CloseInputStandIn(InputStandIn *) {}

InputStandIn *SwapThreadInput(InputStandIn *) { return nullptr; }

char *ReadStandInLine(InputStandIn *, size_t *) { return nullptr; }
