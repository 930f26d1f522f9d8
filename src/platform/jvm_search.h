// The report of LoadJvmLibrary's search, shared by both platform variants.
#ifndef KELVANE_PLATFORM_JVM_SEARCH_H
#define KELVANE_PLATFORM_JVM_SEARCH_H

#include "kelvane/platform.h"

// Adds the line "    tried PLACE: OUTCOME" to out->searched. A report that
// would overflow is cut at a line's end, so every line shown is whole.
void NoteJvmSearch(JvmEntryPoints *out, const char *place, const char *outcome);

#endif
