// Windows variant of the interpreter's file guard: the interpreter DLL's
// calls of the C runtime are not redirected here, so a thread's
// interpreter reaches files by name as the process does.
#include "platform/file_guard.h"

FileGuarding PrepareFileGuard(void) { return FILE_GUARD_ABSENT; }

const FileGuard *SwapThreadFileGuard(const FileGuard *) { return nullptr; }
