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
#include "run/image_cache.h"
#include "text/owned_memory.h"

struct STRUCT_JRST;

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

// The argument vector of a run as RexxStart takes it: `argc` entries in
// AllocResultMemory storage, each a text from malloc or none (an omitted
// argument). The holder releases the texts and the vector when it goes.
struct ScriptArguments {
  LONG argc = 0;
  RXSTRING *argv = nullptr;

  ScriptArguments() = default;
  ScriptArguments(const ScriptArguments &) = delete;
  ScriptArguments &operator=(const ScriptArguments &) = delete;
  ~ScriptArguments();
};

// The request as Rexx bytes. The inputs own what was converted for this
// run and release it when they go; a text that the run root's memo holds
// is borrowed from there.
struct ScriptInputs {
  const char *programName = nullptr;  // null: the default name
  const char *source = nullptr;       // null: an image runs alone
  size_t sourceLength = 0;
  // ScriptHasNoClause(source) (rexx_source.h), for a run without image.
  int noClause = 0;
  ScriptArguments arguments;
  // The image to run, when one was given: the cache's image of the given
  // source, or else a copy of the given image.
  const char *image = nullptr;
  size_t imageLength = 0;

  // What the inputs own.
  MallocText nameText;
  MallocText sourceText;
  MallocText imageCopy;
  HeldScriptImage cachedImage;
};

// What ConvertScriptInputs did.
enum {
  SCRIPT_INPUTS_READY = 1,
  SCRIPT_INPUTS_FAILED = 0,    // with a Java exception pending
  SCRIPT_INPUTS_REFUSED = -1,  // a NUL in the name or source: see `refusal`
  SCRIPT_REFUSAL_SIZE = 160
};

// Converts `request` for a run on the root `jrst` into `in`, which is new.
// On failure only part may be converted; a refusal's message goes to
// `refusal` (SCRIPT_REFUSAL_SIZE bytes).
int ConvertScriptInputs(STRUCT_JRST *jrst, const ScriptRequest *request,
                        ScriptInputs *in, char *refusal);

#endif
