// Small variable tables for a run whose script sets no variable; see
// regina_guards.h, BeginSmallVariableTables.
//
// Regina gives every variable pool it makes (a program's, each PROCEDURE's,
// each stem's tails) a hash table of the interpreter's initial length,
// 2003 buckets (variable.c, init_vars), clears it when it makes it and
// walks every bucket when it frees it. For a script of a few clauses those
// two passes over 16 KB are most of RexxStart's time.
//
// A smaller length is safe only where no procedure's table can be
// reorganised: reorgHashtable (variable.c) makes the new table without the
// hidden last slot in which create_new_varpool keeps the procedure's
// counter, and kill_variables reads that slot past the table's end when the
// procedure returns (a read past the block, and the caller's variables seen
// with a wrong counter). A table is reorganised once it holds more
// variables than buckets, or five times as many variables as buckets
// fit collisions; with 127 buckets and at most 25 variables neither can
// happen. So only a run whose script sets no variable itself (no
// assignment, PARSE, CALL, PROCEDURE, VALUE, INTERPRET, command or external
// routine), given at most KELVANE_RUN_FEW_VARIABLES_MAX variables, gets
// small tables, for its RexxStart only: every other script, and every
// program of a host on the thread, gets Regina's own.
//
// The length is the last member of the variable module's block, which the
// interpreter's record points to as its second pointer (mt.h,
// tsd_t::var_tsd). The block is carved from one of Regina's pages, so its
// size cannot be asked of the C heap; instead everything that init_vars
// put into it is checked before the length is changed: the interpreter is
// Regina 3.6 on a 64-bit build, the block's pool 0 has its 17 buckets, the
// first of its names is ".RC", and the length is still Regina's own.
#include <cstring>

#include "platform/interpreter_platform.h"
#include "run/regina_guards.h"
#include "text/contract.h"

enum {
  VARIABLE_BLOCK_POINTER_INDEX = 1,  // var_tsd in tsd_t
  // The members of var_tsd_t, and of the records it points to, that are
  // read, by their offsets in Regina 3.6 on a 64-bit build.
  POOL0_OFFSET = 136,                  // var_hashtable *pool0
  POOL0_SIZE_OFFSET = 24,              // var_hashtable::size
  POOL0_BUCKETS = 17,                  // init_vars: create_new_varpool(TSD, 17)
  RC_NAME_OFFSET = 144 + 2 * 96 + 24,  // pool0nodes[POOL0_RC][0].name
  STRENG_TEXT_OFFSET = 8,              // streng: int len, max; char value[]
  LENGTH_OFFSET = 1680,                // int initialHashTableLength
  REGINA_LENGTH = 2003,
  // A prime, as Regina's own lengths are.
  SMALL_LENGTH = 127
};

// Neither kind of reorganisation can happen with the variables allowed.
static_assert(5 * static_cast<int>(KELVANE_RUN_FEW_VARIABLES_MAX) <=
                  static_cast<int>(SMALL_LENGTH),
              "small tables would be reorganised");

template <typename T>
static T Member(const char *record, size_t offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

// Whether `block` is the variable module's block as init_vars leaves it.
static int IsVariableBlock(const char *block) {
  const char *pool0 = Member<const char *>(block, POOL0_OFFSET);
  if (pool0 == nullptr ||
      Member<unsigned>(pool0, POOL0_SIZE_OFFSET) != POOL0_BUCKETS)
    return 0;
  const char *rc = Member<const char *>(block, RC_NAME_OFFSET);
  return rc != nullptr && Member<int>(rc, 0) == 3 &&
         std::memcmp(rc + STRENG_TEXT_OFFSET, ".RC", 3) == 0 &&
         Member<int>(block, LENGTH_OFFSET) == REGINA_LENGTH;
}

int *BeginSmallVariableTables(void) {
  if (sizeof(void *) != 8 || !CheckedReginaVersion()) return nullptr;
  void **interpreter = static_cast<void **>(CurrentInterpreter());
  if (interpreter == nullptr) return nullptr;
  // Looked at anew for every run: an interpreter may have been renewed, or
  // freed by its host, since the last one.
  char *block = static_cast<char *>(interpreter[VARIABLE_BLOCK_POINTER_INDEX]);
  if (block == nullptr || !IsVariableBlock(block)) return nullptr;
  int *length = reinterpret_cast<int *>(block + LENGTH_OFFSET);
  *length = SMALL_LENGTH;
  return length;
}

void EndSmallVariableTables(int *length) { *length = REGINA_LENGTH; }
