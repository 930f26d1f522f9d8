// A halt that reached the interpreter after a script's last clause.
//
// Regina checks its halt flag only before a clause, and clears it only when
// it raises HALT. A halt set while the last clause runs (a BSF call that
// asked for it, or a request from another thread that arrived just then)
// therefore stays set when the script ends, and Regina raises it at the
// start of the thread's next script, which was never asked to halt. There
// is no call to read or clear the flag.
#ifndef KELVANE_JAVA_LATE_HALT_H
#define KELVANE_JAVA_LATE_HALT_H

// Lets the interpreter take a halt that is still set on the calling thread,
// so that the next script of the thread starts clean: it runs an empty
// script of its own, which takes the halt if there is one and whose output
// goes nowhere. Harmless when no halt is set. Call it between scripts,
// after the RexxStart of the run that was halted has returned.
void ClearUndeliveredHalt(void);

#endif
