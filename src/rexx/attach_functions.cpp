// BsfAttachToTID and BsfDetach: the Rexx front ends of attaching a thread to
// another thread's Java context and giving the attachment back.
#include <climits>
#include <cstdio>

#include "registry/registry.h"
#include "rexx/functions.h"

// The thread id, read as a %lu conversion would read it: a minus negates
// modulo 2^n and an overflow saturates. Without digits the id is 0, which
// stands for the calling thread.
static unsigned long ReadThreadId(const RXSTRING *argument) {
  CountedNumber number = ReadCountedNumber(argument);
  if (number.overflow) return ULONG_MAX;
  return number.negative ? 0UL - number.magnitude : number.magnitude;
}

static void SetFlagResult(PRXSTRING result, int flag) {
  char text[32] = {0};
  std::snprintf(text, sizeof text, "%d", flag);
  SetShortResult(result, text);
}

KELVANE_SAA_ENTRY APIRET APIENTRY BsfAttachToTID(PCSZ name, ULONG argc,
                                                 PRXSTRING argv, PCSZ queue,
                                                 PRXSTRING result) {
  if (argc == 0 || argv[0].strptr == nullptr || argv[0].strlength == 0) {
    std::fprintf(stderr,
                 "Kelvane.BsfAttachToTID: TID argument not supplied, "
                 "aborting...\n");
    return REXX_CALL_INCORRECT;
  }
  // The attachment lasts until the matching BsfDetach; nothing is released
  // here.
  SetFlagResult(result, ZepNewAttachToTID(ReadThreadId(&argv[0])) != nullptr);
  return REXX_CALL_OK;
}

KELVANE_SAA_ENTRY APIRET APIENTRY BsfDetach(PCSZ name, ULONG argc,
                                            PRXSTRING argv, PCSZ queue,
                                            PRXSTRING result) {
  if (argc != 0) {
    std::fprintf(stderr,
                 "Kelvane.BsfDetach: no argument allowed, aborting...\n");
    return REXX_CALL_INCORRECT;
  }
  SetFlagResult(result, ReleaseAttachment() == 1);
  return REXX_CALL_OK;
}
