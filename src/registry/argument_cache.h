// What BSF keeps per context so that a call costs less:
// - the Java strings of arguments that a thread sends again and again: the
//   command, class, method and bean names of a Rexx loop. Java strings are
//   immutable, so one made for a text can stand for that text on every later
//   call; each context keeps a few, as global references keyed by their
//   bytes;
// - the static callBSF of the peer's class, which takes the arguments one by
//   one and makes their array in Java, and the call frame whose methods do
//   the same with fewer parameters and hand a short result back in a buffer
//   of the context's;
// - the calls that the frame keeps whole, by their texts (FindCallMemo);
// - the field sites that the frame left (registry/field_sites.h).
//
// A context's cache is used only by the context's own thread, inside a call
// that holds a use of the context, and is freed with the context: every
// reference in it was made on the context's VM, from the context's own
// peer, and dies before that VM does.
#ifndef KELVANE_ARGUMENT_CACHE_H
#define KELVANE_ARGUMENT_CACHE_H

#include <jni.h>

#include <cstddef>
#include <cstdint>

#include "platform/rexx_api.h"
#include "text/contract.h"
#include "text/local_ref.h"

struct STRUCT_JRST;
struct FieldSites;

// Texts longer than this are never kept; names are much shorter.
enum { ARGUMENT_CACHE_TEXT_SIZE = 64 };

// Starts the argument strings of one call: a string handed out from here on
// stays in the cache, and its borrowed reference valid, until the next call
// begins.
void BeginArgumentStrings(STRUCT_JRST *jrst);

// The Java string for `length` bytes of argument text, through the text
// codec. A text seen for the second time in a while is kept, and from then
// on the kept string is handed out. When the caller owns the result, a new
// local reference, `*owned` (empty on entry) holds it; otherwise the caller
// borrows the cache's global reference, valid until BeginArgumentStrings
// starts another call or the context goes. Null, with a Java exception
// pending, when the string cannot be made. Runs on the thread that owns
// `jrst`.
jstring ArgumentString(STRUCT_JRST *jrst, const char *bytes, size_t length,
                       LocalRef<jstring> *owned);

// The local references of one short call's argument strings.
typedef LocalRefs<KELVANE_SHORT_CALL_ARGUMENTS> ArgumentRefs;

// ArgumentString for each of a call's `argc` arguments (at most
// KELVANE_SHORT_CALL_ARGUMENTS) in turn, into `strings` (null for an
// omitted one), in one call; `owned` holds those that are the caller's.
// Returns how many arguments it went through: `argc`, or the place of the
// first one whose string could not be made, with a Java exception pending.
ULONG ArgumentStrings(STRUCT_JRST *jrst, ULONG argc, const RXSTRING *argv,
                      jstring *strings, ArgumentRefs *owned);

// The peer class's ways into javaCallBSF. `method` is the static callBSF
// (KELVANE_METHOD_CALL_BSF), declared by `holder`. When `frame` is not
// null, it is the context's call frame, made by the same class's callFrame
// (KELVANE_METHOD_CALL_FRAME) over `resultBytes`, and `frameCalls[n]` its
// method for n arguments; a short ASCII result comes back in `resultBytes`.
// A frame is made only while such text crosses as its own bytes.
// `fieldSites`, the cache's field sites (registry/field_sites.h), is set
// with the frame, which alone can leave a site. So are `memoCalls[n]`, the
// frame's method that runs a kept call of n arguments (SpellFrameMemo), and
// `keepAs`, its field that asks the next call to keep its strings
// (KELVANE_FIELD_KEEP_AS); `keepAs` is null when the frame lacks any of
// them.
struct ShortCall {
  jclass holder;
  jmethodID method;
  jobject frame;
  jmethodID frameCalls[KELVANE_SHORT_CALL_ARGUMENTS + 1];
  unsigned char *resultBytes;
  FieldSites *fieldSites;
  jmethodID memoCalls[KELVANE_SHORT_CALL_ARGUMENTS + 1];
  jfieldID keepAs;
};

// How many short calls a context makes through callBSF before it makes its
// call frame, whose methods take a dozen look-ups to find (a few
// microseconds, where the frame saves some tens of nanoseconds a call). A
// context's cache lasts one script run when Java runs the script, so a run
// of a few calls would pay more for the frame than it saves.
enum { ARGUMENT_CACHE_FRAME_AFTER_CALLS = 32 };

// The peer's short call: 1 with the record, which the cache owns; 0 when
// the peer's classes have no callBSF, as a peer class built against an
// older RexxAndJava would. Looked up in the peer's own class and its
// superclasses the first time, so that the methods always belong to the
// peer's class loader; the record gets its call frame at the context's
// ARGUMENT_CACHE_FRAME_AFTER_CALLS-th call. Runs on the thread that owns
// `jrst`, with no Java exception pending, and leaves none.
int ShortCallOf(STRUCT_JRST *jrst, const ShortCall **call);

// The calls that a context keeps whole: a loop sends the same texts again
// and again, and through the frame such a call takes just the index of its
// memo, which the frame holds the strings of, where passing the strings
// costs the VM more than the rest of the upcall. A call is kept when it
// comes back while it is still one of the latest calls that had no memo.
//
// FindCallMemo looks for the memo of exactly these arguments (argc at most
// KELVANE_SHORT_CALL_ARGUMENTS): `found` is its index, or -1. Without one,
// `keep` is the index that the call may be kept under (the frame then has
// to be told, through `keepAs`), and that memo is emptied; else -1.
// FillCallMemo records the texts of a call kept under `keep` once Java has
// returned from it without an exception; a call nested in it that was kept
// in turn (another `epoch`) leaves it empty, since the frame then holds the
// nested call's strings. Both run on the thread that owns `jrst`.
struct CallMemoLookup {
  int found;
  int keep;
  uint32_t epoch;
};
CallMemoLookup FindCallMemo(STRUCT_JRST *jrst, ULONG argc,
                            const RXSTRING *argv);
void FillCallMemo(STRUCT_JRST *jrst, const CallMemoLookup &lookup, ULONG argc,
                  const RXSTRING *argv);

// Deletes the context's kept strings and field sites and frees its cache;
// the registry calls it just before it frees a context record, on any
// thread. The references go through the calling thread's own environment;
// a thread that is not attached to the VM cannot delete them, and leaves
// them (a few short strings, classes, the call frame and the beans of its
// field sites) to the VM; the registry frees contexts on threads that can,
// where it can. The frame's buffer
// outlives the memory it wraps, which is freed here, but only the frame
// reads it, in a call that BSF made, and that is over before its context
// can go.
void ReleaseArgumentCache(STRUCT_JRST *jrst);

#endif
