// The inputs of one script run for Java as Rexx bytes: the program name,
// the source, the arguments and a tokenised image.
//
// Text crosses through the codec pair of jnu.h. The interpreter takes the
// source and the name as C strings, so a NUL in either is refused rather
// than left to cut the text short. A run's root remembers the name and the
// source of its last run (RootTextMemo in registry.h), so that a run of the
// very same strings takes their bytes, as they were accepted then, from
// there.
#ifndef KELVANE_RUN_SCRIPT_INPUTS_H
#define KELVANE_RUN_SCRIPT_INPUTS_H

#include <jni.h>

#include <cstddef>

#include "platform/rexx_api.h"

struct STRUCT_JRST;
struct ScriptImage;

// The name under which a script runs when Java gives no file name.
#define KELVANE_DEFAULT_PROGRAM_NAME \
  "a_Kelvane_script_without_supplied_source_location"

// What Java gives a run, as local references of the native method.
struct ScriptRequest {
  jstring fileName;   // null: KELVANE_DEFAULT_PROGRAM_NAME
  jstring source;     // null only with an image
  jobjectArray args;  // null, or elements that may be null (omitted)
  jbyteArray image;   // a tokenised image to run, or null
};

// The request as Rexx bytes. The texts come from JNU_GetStringNativeChars
// and go back with free, unless they are borrowed from the run root's memo;
// the vector comes from AllocResultMemory. ReleaseScriptInputs releases
// whatever was acquired.
struct ScriptInputs {
  char *programName;  // null: the default name
  char *source;       // null: an image runs alone
  size_t sourceLength;
  int noClause;  // ScriptHasNoClause(source) (rexx_source.h), for a
                 // run without image
  int programNameBorrowed;
  int sourceBorrowed;
  LONG argc;
  RXSTRING *argv;  // argc entries; an entry without text is omitted
  // A copy of the given image (malloc), or the cache's image of the given
  // source in its place, held from the conversion until the release.
  char *imageCopy;
  size_t imageLength;
  ScriptImage *cachedImage;
};

// What ConvertScriptInputs did.
enum {
  SCRIPT_INPUTS_READY = 1,
  SCRIPT_INPUTS_FAILED = 0,    // with a Java exception pending
  SCRIPT_INPUTS_REFUSED = -1,  // a NUL in the name or source: see `refusal`
  SCRIPT_REFUSAL_SIZE = 160
};

// Converts `request` for a run on the root `jrst` into `in` (zero-filled
// before). On failure only part may be converted; a refusal's message goes
// to `refusal` (SCRIPT_REFUSAL_SIZE bytes).
int ConvertScriptInputs(STRUCT_JRST *jrst, const ScriptRequest *request,
                        ScriptInputs *in, char *refusal);
void ReleaseScriptInputs(ScriptInputs *in);

#endif
