// Declarations shared by the registry's own files and nothing else.
#ifndef KELVANE_REGISTRY_INTERNAL_H
#define KELVANE_REGISTRY_INTERNAL_H

#include "kelvane/registry.h"

// Stops a debug build when a primitive runs without JRST_lock: such a caller
// races every other thread on the lists. Release builds check nothing.
void RequireRegistryLock(const char *operation);

// The first node from the head whose `tid` is `tid` (a real id, never 0),
// or null. `previous` (when not null) receives the node before it, null for
// the head.
STRUCT_TID2JRST *FindTid2Jrst(unsigned long tid, STRUCT_TID2JRST **previous);

// Frees a context that was built but never linked. A root's global
// references are deleted with it.
void DiscardUnlinkedJrst(STRUCT_JRST *jrst);

#endif
