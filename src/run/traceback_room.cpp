// Guard 3 of regina_guards.h: the tracing block gets room for the format
// that traceback() writes into it.
//
// Regina's tracing module keeps its state in one block per interpreter
// (tracing.c, tra_tsd_t), whose last member is `char tracefmt[20]`. For a
// traceback line more than 12 levels deep (OPTIONS PRUNE_TRACE, the
// default) traceback() formats "%6d +++ [...] %30s%.<n>s" into it: 23 bytes
// and more, written past the end of the block (an error or a halt reported
// 14 or more call levels deep). So the block is moved into a larger one of
// the same kind: Regina takes it from the C heap through its per-thread
// allocator (mt_posix.c, MTMalloc), which puts a header {prev, next} of its
// chain of blocks before it, and frees every block of that chain when the
// interpreter ends (mt_posix.c, Deinitialize). The larger block takes the
// old one's place in the chain and in the interpreter's record, whose
// sixth pointer leads to the tracing block (mt.h, tsd_t::tra_tsd).
//
// Everything is checked before anything is changed: the interpreter is
// Regina 3.6, the block has exactly the size of that version's tracing
// block, and the chain around it is intact. Otherwise nothing is done.
#include <cstdlib>
#include <cstring>

#include "platform/interpreter_platform.h"
#include "run/regina_guards.h"
#include "run/thread_interpreters.h"

enum {
  TRACING_BLOCK_POINTER_INDEX = 5,  // tra_tsd in tsd_t
  TRACING_BLOCK_SIZE = 100176,      // sizeof(tra_tsd_t) in Regina 3.6
  // The longest format: "%6d +++ [...] %30s%.<n>s" or "%6d +++ %<w>s%.<n>s"
  // with a width and a line length of at most 10 digits each.
  TRACING_ROOM = 64
};

struct ChainHeader {
  ChainHeader *prev;
  ChainHeader *next;
};

// The header of the tracing block of `interpreter` when everything about
// it is as checked; null otherwise.
static ChainHeader *CheckedTracingBlock(void **interpreter) {
  if (!CheckedReginaVersion()) return nullptr;
  char *block = static_cast<char *>(interpreter[TRACING_BLOCK_POINTER_INDEX]);
  if (block == nullptr) return nullptr;
  ChainHeader *header = reinterpret_cast<ChainHeader *>(block) - 1;
  size_t wanted = sizeof(ChainHeader) + TRACING_BLOCK_SIZE;
  size_t usable = HeapBlockSize(header);
  // The C heap rounds a block up by less than 32 bytes.
  if (usable < wanted || usable >= wanted + 32) return nullptr;
  // Regina's allocator pushes new blocks at the head of the chain, and the
  // tracing block is made before most others: it always has a newer one.
  if (header->prev == nullptr || header->prev->next != header) return nullptr;
  if (header->next != nullptr && header->next->prev != header) return nullptr;
  return header;
}

void GiveTracebackRoom(void) {
  unsigned *registrations = CurrentInterpreterRegistrations();
  if (*registrations & INTERPRETER_HAS_TRACEBACK_ROOM) return;
  void **interpreter = static_cast<void **>(CurrentInterpreter());
  if (interpreter == nullptr) return;
  // Tried once per interpreter, whatever the outcome.
  *registrations |= INTERPRETER_HAS_TRACEBACK_ROOM;
  ChainHeader *header = CheckedTracingBlock(interpreter);
  if (header == nullptr) return;
  size_t size = sizeof(ChainHeader) + TRACING_BLOCK_SIZE;
  ChainHeader *larger =
      static_cast<ChainHeader *>(std::malloc(size + TRACING_ROOM));
  if (larger == nullptr) return;
  std::memcpy(larger, header, size);
  std::memset(reinterpret_cast<char *>(larger) + size, 0, TRACING_ROOM);
  larger->prev->next = larger;
  if (larger->next != nullptr) larger->next->prev = larger;
  interpreter[TRACING_BLOCK_POINTER_INDEX] = larger + 1;
  std::free(header);
}
