// Termination queries for Regina, which does not export them: neither its
// Linux libraries nor the regina.dll of its 64-bit Windows build.
//
// Regina runs a script wholly inside RexxStart, on the calling thread, and no
// Rexx activity outlives that call. So by the time anyone can ask, every run
// this thread started has ended: RexxDidRexxTerminate answers nonzero and
// RexxWaitForTermination has nothing to wait for.
#include "platform/rexx_api.h"

extern "C" void APIENTRY RexxWaitForTermination(void) {}

extern "C" APIRET APIENTRY RexxDidRexxTerminate(void) { return 1; }
