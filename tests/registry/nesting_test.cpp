// The nesting guard's primitives and the registry dump.
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "registry_fixture.h"

namespace {

using NestingTest = RegistryTest;

// The count covers the context itself and those depending on it: 1001 with 1002 and 1003 gives 3,
// 2001 with 2002 gives 2. A dependent counts only itself, and an unknown thread id gives 0.
TEST_F(NestingTest, CountsTheContextAndItsDependents) {
  STRUCT_JRST *root = AddRoot(1001);
  AddRoot(2001);
  AddDependent(1002, root);
  STRUCT_JRST *other = LookupJrstLocked(2001);
  AddDependent(2002, other);
  AddDependent(1003, root);
  RegistryLock hold;
  EXPECT_EQ(CountNestedJrst(1001), 3);
  EXPECT_EQ(CountNestedJrst(2001), 2);
  EXPECT_EQ(CountNestedJrst(1002), 1);
  EXPECT_EQ(CountNestedJrst(4711), 0);
}

TEST_F(NestingTest, SavedNodeLeavesTheRegistryAndComesBackUnchanged) {
  STRUCT_JRST *root = AddRoot(1001, 2);
  AddRoot(2001);
  RegistryLock hold;
  STRUCT_TID2JRST *node = NodeOf(1001);
  ASSERT_EQ(SaveNestedJrst(1001), 1);
  EXPECT_EQ(NodeOf(1001), nullptr);
  EXPECT_EQ(LookupJrst(1001), nullptr);
  EXPECT_EQ(TidsInOrder(), (std::vector<unsigned long>{2001}));
  ASSERT_NE(pRoot_SAVE_NESTED_JRST, nullptr);
  EXPECT_EQ(pRoot_SAVE_NESTED_JRST->savedTid, 1001u);
  // The node itself moves to the saved list, not a copy, so the pointer taken before the save can
  // be compared again after the restore.
  EXPECT_EQ(pRoot_SAVE_NESTED_JRST->savedNode, node);
  EXPECT_EQ(node->next, nullptr);

  ASSERT_EQ(RestoreNestedJrst(1001), 1);
  // New nodes go in at the head, so the order was 2001, 1001 before the save. The restored node
  // becomes the head: its content comes back unchanged, its place does not.
  EXPECT_EQ(pRoot_TID2JRST, node);
  EXPECT_EQ(node->jrst, root);
  EXPECT_EQ(node->counter, 2);
  EXPECT_EQ(TidsInOrder(), (std::vector<unsigned long>{1001, 2001}));
  EXPECT_EQ(pRoot_SAVE_NESTED_JRST, nullptr);
}

// Two nested runs on one thread, each making its own root the way a script
// run does: the inner level's node comes back first, the outer one last.
TEST_F(NestingTest, TwoLevelsRestoreInnermostFirst) {
  unsigned long self = CurrentTid();
  AddRoot(self, 1);
  STRUCT_TID2JRST *outer = nullptr;
  STRUCT_TID2JRST *inner = nullptr;
  {
    // Held only for this block, since GetOrCreateRootJrst() below takes the lock itself and stops
    // a debug build when its caller already has it.
    RegistryLock hold;
    outer = NodeOf(self);
    ASSERT_EQ(SaveNestedJrst(self), 1);
  }
  // With the outer node saved away, the thread has no node in the registry, so this call makes a
  // new root instead of returning the outer one.
  ASSERT_NE(GetOrCreateRootJrst(self, jvm.EnvOfThisThread(), jvm.NewLocal()),
            nullptr);
  {
    RegistryLock hold;
    inner = NodeOf(self);
    ASSERT_NE(inner, outer);
    ASSERT_EQ(SaveNestedJrst(self), 1);
    EXPECT_EQ(NodeOf(self), nullptr);
  }
  STRUCT_JRST *innermost =
      GetOrCreateRootJrst(self, jvm.EnvOfThisThread(), jvm.NewLocal());
  ASSERT_NE(innermost, nullptr);
  // Three roots, two of them saved, with three global references each: saving a node deletes none
  // of them.
  EXPECT_EQ(jvm.LiveGlobals().size(), 9u);

  RegistryLock hold;
  // Each level frees its own root before the next one out is restored, so the thread never has two
  // nodes in the registry at once.
  EXPECT_EQ(FreeJrst(innermost, FREE_JRST_WHOLE), 1);
  ASSERT_EQ(RestoreNestedJrst(self), 1);
  EXPECT_EQ(NodeOf(self), inner);
  EXPECT_EQ(FreeJrst(inner->jrst, FREE_JRST_WHOLE), 1);
  ASSERT_EQ(RestoreNestedJrst(self), 1);
  EXPECT_EQ(NodeOf(self), outer);
  EXPECT_EQ(outer->counter, 1);
  EXPECT_EQ(RestoreNestedJrst(self), 0);
  EXPECT_EQ(pRoot_SAVE_NESTED_JRST, nullptr);
  EXPECT_EQ(TidsInOrder(), (std::vector<unsigned long>{self}));
  // Two of the three roots were freed, each with its three references: 9 - 3 - 3 = 3, those of the
  // outer root.
  EXPECT_EQ(jvm.LiveGlobals().size(), 3u);
}

TEST_F(NestingTest, NothingToSaveOrRestoreChangesNothing) {
  AddRoot(1001);
  AddRoot(2001);
  RegistryLock hold;
  ASSERT_EQ(SaveNestedJrst(2001), 1);
  STRUCT_SAVE_NESTED_JRST *saved = pRoot_SAVE_NESTED_JRST;
  EXPECT_EQ(SaveNestedJrst(4711), 0);
  // 1001 is in the registry but was never saved, so the restore must neither find it nor take the
  // entry saved for 2001.
  EXPECT_EQ(RestoreNestedJrst(1001), 0);
  EXPECT_EQ(RestoreNestedJrst(4711), 0);
  EXPECT_EQ(TidsInOrder(), (std::vector<unsigned long>{1001}));
  EXPECT_EQ(pRoot_SAVE_NESTED_JRST, saved);
  EXPECT_EQ(saved->next, nullptr);
  EXPECT_EQ(RestoreNestedJrst(2001), 1);
}

// std::getline drops each newline and gives no empty line after a final one. A last line cut short
// would still be counted.
std::vector<std::string> LinesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Builds the line expected for a node, separately from the code under test. With a two-digit
// number, 18-character pointers, a 20-digit thread id and an 11-character counter it has 222
// characters, so 256 bytes are enough.
std::string NodeLine(int number, const STRUCT_TID2JRST *node) {
  char line[256];
  std::snprintf(line, sizeof line,
                "        # %2d: node=[%p] tid=[%lu], counter=[%d], "
                "jrst=[%p/%p::%p] (jrst->dependent=[%p]), next=[%p]\n",
                number, static_cast<const void *>(node), node->tid,
                node->counter, static_cast<const void *>(node->jrst),
                static_cast<const void *>(node->jrst->env),
                static_cast<const void *>(node->jrst->rexxAndJava),
                static_cast<const void *>(node->jrst->dependent),
                static_cast<const void *>(node->next));
  return line;
}

TEST_F(NestingTest, DumpOfAnEmptyRegistry) {
  char out[DUMP_TID2JRST_BUFFER_SIZE];
  // Filled with other bytes first, so the comparison succeeds only if the dump writes its own
  // terminator.
  std::memset(out, 'x', sizeof out);
  RegistryLock hold;
  DumpTid2Jrst("title", out, sizeof out);
  EXPECT_STREQ(out,
               "    [title]:\n"
               "        # 0: -> EMPTY TID2JRST (pRoot_TID2JRST==NULL) <-");
}

TEST_F(NestingTest, DumpShowsEachNodeHeadFirst) {
  STRUCT_JRST *root = AddRoot(1001, 1);
  AddDependent(1002, root, 7);
  RegistryLock hold;
  // The dependent was added last and is therefore the head; the root comes second and is the tail.
  STRUCT_TID2JRST *first = pRoot_TID2JRST;
  STRUCT_TID2JRST *second = first->next;
  char out[DUMP_TID2JRST_BUFFER_SIZE] = {};
  DumpTid2Jrst("two nodes", out, sizeof out);
  EXPECT_EQ(std::string(out),
            "    [two nodes]:\n" + NodeLine(1, first) + NodeLine(2, second));
  // A root shows no root of its own, the tail no next node.
  EXPECT_NE(
      NodeLine(2, second).find("(jrst->dependent=[(nil)]), next=[(nil)]\n"),
      std::string::npos);
  EXPECT_NE(NodeLine(1, first).find("#  1: "), std::string::npos);
}

// The widest lines there can be: 64-bit pointers everywhere, 20-digit
// thread ids, the most negative counter, and the longest refusal title.
class WideDumpTest : public RegistryTest {
 protected:
  void SetUp() override {
    STRUCT_JRST *root = AddRoot(ULONG_MAX, INT32_MIN);
    // Adds 24 dependents to the root, 25 nodes in all, which is more than the 19 the dump shows.
    for (unsigned long i = 1; i < 25; ++i)
      AddDependent(ULONG_MAX - i, root, INT32_MIN);
    title.assign(DUMP_TID2JRST_TITLE_SIZE - 1, 'T');
  }
  std::string title;
};

TEST_F(WideDumpTest, ShowsExactlyNineteenCompleteLinesInsideItsBuffer) {
  // Exactly the buffer's size on the heap, so that AddressSanitizer sees any
  // byte written past it.
  std::unique_ptr<char[]> out(new char[DUMP_TID2JRST_BUFFER_SIZE]);
  RegistryLock hold;
  DumpTid2Jrst(title.c_str(), out.get(), DUMP_TID2JRST_BUFFER_SIZE);
  std::string text(out.get());
  ASSERT_LT(text.size(), static_cast<size_t>(DUMP_TID2JRST_BUFFER_SIZE));
  // A newline at the very end shows that the last line was not cut in the middle.
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> lines = LinesOf(text);
  // The title line and 19 node lines; the remaining six nodes are left out.
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], "    [" + title + "]:");
  const STRUCT_TID2JRST *node = pRoot_TID2JRST;
  for (int number = 1; number <= 19; ++number, node = node->next) {
    EXPECT_EQ(lines[number] + "\n", NodeLine(number, node));
    // The head is the last dependent, ULONG_MAX - 24, which is number 1; number 19 is ULONG_MAX -
    // 6.
    EXPECT_EQ(node->tid, ULONG_MAX - 25 + number);  // newest first
  }
  // A 4096-byte buffer, as 32-bit builds could use, would cut these lines.
  EXPECT_GT(text.size(), 4095u);
}

TEST_F(WideDumpTest, SmallBuffersAreCutAndStayTerminated) {
  RegistryLock hold;
  for (size_t size :
       {size_t{1}, size_t{2}, size_t{16}, size_t{600}, size_t{4096}}) {
    SCOPED_TRACE(size);
    std::unique_ptr<char[]> out(new char[size]);
    DumpTid2Jrst(title.c_str(), out.get(), size);
    // The full text is longer than 4095 characters, so each of these buffers is filled up to its
    // terminator. Size 1 leaves the empty string.
    EXPECT_EQ(std::strlen(out.get()), size - 1);
  }
  // With size 0 there is no room even for a terminator, so the null pointer must not be written
  // through.
  DumpTid2Jrst(title.c_str(), nullptr, 0);
}

}  // namespace
