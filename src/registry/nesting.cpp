// The nesting guard's primitives: counting the nodes that hang on a thread's
// context, setting a thread's node aside for a nested script run and putting
// it back, and the registry dump that a refused nesting reports. The caller
// holds JRST_lock for all of them.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "registry/registry_internal.h"

// The saved nodes whose context is a dependent one. A saved node's context
// stays as it is while it is set aside: its thread is inside the nested run.
static int savedDependentNodes = 0;

int SavedDependentNodes(void) { return savedDependentNodes; }

int CountNestedJrst(unsigned long tid) {
  RequireRegistryLock("CountNestedJrst");
  STRUCT_TID2JRST *own = FindTid2Jrst(tid, nullptr);
  if (own == nullptr) return 0;
  const STRUCT_JRST *context = own->jrst;
  int count = 0;
  for (STRUCT_TID2JRST *node = pRoot_TID2JRST; node != nullptr;
       node = node->next)
    if (node->jrst == context || node->jrst->dependent == context) ++count;
  return count;
}

int SaveNestedJrst(unsigned long tid) {
  RequireRegistryLock("SaveNestedJrst");
  STRUCT_TID2JRST *previous = nullptr;
  STRUCT_TID2JRST *node = FindTid2Jrst(tid, &previous);
  if (node == nullptr) return 0;
  STRUCT_SAVE_NESTED_JRST *entry = static_cast<STRUCT_SAVE_NESTED_JRST *>(
      AllocResultMemory(size_STRUCT_SAVE_NESTED_JRST));
  // Without an entry to hold it the node stays where it is, so that nothing
  // is lost; the caller sees the same 0 as for a thread without a node.
  if (entry == nullptr) return 0;
  std::memset(entry, 0, size_STRUCT_SAVE_NESTED_JRST);
  entry->savedTid = tid;
  entry->savedNode = node;
  entry->next = pRoot_SAVE_NESTED_JRST;
  pRoot_SAVE_NESTED_JRST = entry;
  if (node->jrst->dependent != nullptr) ++savedDependentNodes;
  if (previous != nullptr)
    previous->next = node->next;
  else
    pRoot_TID2JRST = node->next;
  node->next = nullptr;
  NoteNodeUnlinked(node);
  return 1;
}

int RestoreNestedJrst(unsigned long tid) {
  RequireRegistryLock("RestoreNestedJrst");
  STRUCT_SAVE_NESTED_JRST *previous = nullptr;
  STRUCT_SAVE_NESTED_JRST *entry = pRoot_SAVE_NESTED_JRST;
  while (entry != nullptr && entry->savedTid != tid) {
    previous = entry;
    entry = entry->next;
  }
  if (entry == nullptr) return 0;
  STRUCT_TID2JRST *node = entry->savedNode;
  if (node->jrst->dependent != nullptr) --savedDependentNodes;
  node->next = pRoot_TID2JRST;
  pRoot_TID2JRST = node;
  NoteNodeLinked(node);
  if (previous != nullptr)
    previous->next = entry->next;
  else
    pRoot_SAVE_NESTED_JRST = entry->next;
  FreeResultMemory(entry);
  return 1;
}

// Appends `text` to the dump, cutting it where the buffer ends; the dump
// stays NUL-terminated.
static void AppendToDump(char *out, size_t outSize, size_t *used,
                         const char *text) {
  size_t room = outSize - 1 - *used;
  size_t length = std::strlen(text);
  if (length > room) length = room;
  std::memcpy(out + *used, text, length);
  *used += length;
  out[*used] = '\0';
}

void DumpTid2Jrst(const char *title, char *out, size_t outSize) {
  RequireRegistryLock("DumpTid2Jrst");
  if (out == nullptr || outSize == 0) return;
  int header =
      std::snprintf(out, outSize, "    [%s]:\n", title != nullptr ? title : "");
  size_t used = header < 0 ? 0 : static_cast<size_t>(header);
  if (used > outSize - 1) used = outSize - 1;
  out[used] = '\0';
  if (pRoot_TID2JRST == nullptr) {
    AppendToDump(out, outSize, &used,
                 "        # 0: -> EMPTY TID2JRST (pRoot_TID2JRST==NULL) <-");
    return;
  }
  int number = 1;
  for (const STRUCT_TID2JRST *node = pRoot_TID2JRST;
       node != nullptr && number <= DUMP_TID2JRST_MAX_LINES;
       node = node->next, ++number) {
    const STRUCT_JRST *jrst = node->jrst;
    char line[DUMP_TID2JRST_LINE_SIZE];
    std::snprintf(line, sizeof line,
                  "        # %2d: node=[%p] tid=[%lu], counter=[%d], "
                  "jrst=[%p/%p::%p] (jrst->dependent=[%p]), next=[%p]\n",
                  number, static_cast<const void *>(node), node->tid,
                  static_cast<int>(LoadCounter(node)),
                  static_cast<const void *>(jrst),
                  static_cast<const void *>(jrst->env),
                  static_cast<const void *>(jrst->rexxAndJava),
                  static_cast<const void *>(jrst->dependent),
                  static_cast<const void *>(node->next));
    AppendToDump(out, outSize, &used, line);
  }
}
