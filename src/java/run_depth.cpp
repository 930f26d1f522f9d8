// How deep the calling thread is in script runs that Java started.
#include "kelvane/host.h"

// Counted per thread: a run belongs to the thread that started it, and
// nested runs (Java called from a script starts another) stack on it.
static thread_local int javaDrivenRunDepth = 0;

void BeginJavaDrivenRun(void) { ++javaDrivenRunDepth; }

void EndJavaDrivenRun(void) { --javaDrivenRunDepth; }

int InJavaDrivenRun(void) { return javaDrivenRunDepth > 0; }
