// What the stand-in interpreter DLLs offer the test programs besides the
// classic interface: a look into the function table of REXXAPI.dll and into
// the variable pool of rexx.dll (both in regina.dll for the 64-bit tests).
#ifndef KELVANE_TESTS_WINDOWS_STANDIN_H
#define KELVANE_TESTS_WINDOWS_STANDIN_H

#define INCL_REXXSAA
#include <rexxsaa.h>

#include <cstddef>

// KELVANE_STANDIN_REGINA builds both halves into the one regina.dll of the
// 64-bit tests.
#if defined(KELVANE_STANDIN_REXXAPI) || defined(KELVANE_STANDIN_REGINA)
#define KELVANE_STANDIN_REXXAPI_API
#else
#define KELVANE_STANDIN_REXXAPI_API __declspec(dllimport)
#endif

#if defined(KELVANE_STANDIN_REXX) || defined(KELVANE_STANDIN_REGINA)
#define KELVANE_STANDIN_REXX_API
#else
#define KELVANE_STANDIN_REXX_API __declspec(dllimport)
#endif

extern "C" {

// REXXAPI.dll: the handler registered under `name` (compared without regard
// to case, as the interpreter does), or null; and the number of registered
// functions.
KELVANE_STANDIN_REXXAPI_API RexxFunctionHandler *StandInFindFunction(
    const char *name);
KELVANE_STANDIN_REXXAPI_API int StandInFunctionCount(void);

// rexx.dll: the variable pool records every RXSHV_SET request. These read
// the value last set under exactly `name` into `value` (1 when there is
// one, else 0), count the distinct names set, and forget them all.
KELVANE_STANDIN_REXX_API int StandInGetVariable(const char *name, char *value,
                                                size_t valueSize,
                                                size_t *valueLength);
KELVANE_STANDIN_REXX_API int StandInVariableCount(void);
KELVANE_STANDIN_REXX_API void StandInClearVariables(void);
}

#endif
