// Holders of memory that a path acquired and must give back on every way
// out: a text from malloc (what JNU_GetStringNativeChars gives), storage
// that the interpreter handed over (RexxFreeMemory), and a block from
// AllocResultMemory. Each is a std::unique_ptr with an empty releaser, so
// it costs what the hand-written release did: a null check and the call.
// Records that own memory for longer (the registry's nodes and contexts,
// the image cache's entries, a run record's result) release it in their own
// release functions; these holders serve the paths in between.
#ifndef KELVANE_TEXT_OWNED_MEMORY_H
#define KELVANE_TEXT_OWNED_MEMORY_H

#include <cstdlib>
#include <memory>

#include "platform/platform.h"
#include "platform/rexx_api.h"

struct MallocRelease {
  void operator()(void *memory) const noexcept { std::free(memory); }
};

struct RexxMemoryRelease {
  void operator()(void *memory) const noexcept { RexxFreeMemory(memory); }
};

struct ResultMemoryRelease {
  void operator()(void *memory) const noexcept { FreeResultMemory(memory); }
};

// A block from malloc, and the commonest of them, a NUL-terminated text.
template <typename T>
using MallocBlock = std::unique_ptr<T, MallocRelease>;
typedef MallocBlock<char> MallocText;

// Storage that the interpreter handed over: a result, a variable's name or
// value, a tokenised image.
typedef std::unique_ptr<char, RexxMemoryRelease> RexxMemory;

// A block from AllocResultMemory that stays with the library.
template <typename T>
using ResultMemory = std::unique_ptr<T, ResultMemoryRelease>;

#endif
