// The termination queries of the stand-in rexx.dll for the 32-bit
// Kelvane.dll, which imports them by ordinal: those of an interpreter that
// runs every script wholly inside RexxStart. The stand-in regina.dll lacks
// them, as 64-bit Regina does.
#include <windows.h>

#define KELVANE_STANDIN_REXX
#include "standin.h"

extern "C" {

void APIENTRY RexxWaitForTermination(void) {}

APIRET APIENTRY RexxDidRexxTerminate(void) { return 1; }
}
