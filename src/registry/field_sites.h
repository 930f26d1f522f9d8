// Field sites: the getFieldValue calls that a context serves without a call
// into Java.
//
// A loop that reads one field of one bean sends the same three texts on
// every call, and the field's value is all that changes. When such a call
// has gone through the context's call frame, the frame may leave a site: the
// bean, the field and the count of changes of the peer's bean registry when
// the bean was looked up (BsfCallFrame.offerField says when it does). From
// then on the context reads that field itself with one JNI field read,
// where a call into Java would cost several times the whole command, for as
// long as the same texts come and the registry's count stays the same:
// while it does, the name still refers to the bean. A site is not used once
// the flight recorder has been started, since every call must then make
// its event in Java; nor does the frame offer one then.
//
// A context's sites are used only by the context's own thread, inside a BSF
// call that holds a use of the context, and go with its argument cache: the
// cache holds them (registry/argument_cache.h) and releases them with its
// strings. Each site owns a global reference to its bean and one to the
// registry's counter, whose memory that keeps alive. A site whose count has
// changed is released at the context's next BSF call, so that it keeps an
// unregistered bean no longer than that.
#ifndef KELVANE_FIELD_SITES_H
#define KELVANE_FIELD_SITES_H

#include <jni.h>

#include <cstddef>
#include <cstdint>

#include "platform/rexx_api.h"

enum {
  FIELD_SITE_COUNT = 4,
  // The longest text of a site's call; longer ones are never kept.
  FIELD_SITE_TEXT_SIZE = 64,
  // Room for the text of any value a site reads: a long and its sign.
  FIELD_SITE_VALUE_SIZE = 24
};

struct FieldSite {
  jobject bean;          // global reference owned by the site; null: free
  jobject changes;       // global reference to the registry's counter, owned
  const int64_t *count;  // the counter's memory, kept alive by `changes`
  int64_t seen;          // the count when the bean was looked up
  jfieldID field;
  char kind;        // the field type's JNI letter
  uint32_t served;  // the calls it has served
  uint32_t lengths[3];
  char texts[3][FIELD_SITE_TEXT_SIZE];
};

// The sites of one context, zeroed when its cache is made.
struct FieldSites {
  int state;      // FIELD_SITES_UNKNOWN until the first site is offered
  int used;       // the sites in use
  unsigned next;  // the site that the next new one replaces
  // Offers to pass over before the next site is taken, and how many the
  // next site released unused adds: a loop whose sites go stale before
  // they serve (its beans change as it goes) takes ever fewer.
  unsigned skip;
  unsigned penalty;
  jclass recorder;  // global reference owned here: jdk.jfr.FlightRecorder
  jfieldID recorderStarted;
  jfieldID siteBean, siteField, siteChanges, siteCount, siteKind;
  FieldSite sites[FIELD_SITE_COUNT];
};

enum { FIELD_SITES_UNKNOWN = 0, FIELD_SITES_OPEN, FIELD_SITES_CLOSED };

// Whether any site is in use, so that ReadFieldSite may serve a call.
inline bool HasFieldSites(const FieldSites *sites) { return sites->used > 0; }

// Serves a call from one of the sites: when a site was left for exactly
// these arguments and its count is unchanged, and the flight recorder has
// not been started, writes the text of the field's value into `text`
// (FIELD_SITE_VALUE_SIZE bytes, no NUL) and returns its length; otherwise
// returns -1, having made no call into Java. Releases every site whose
// count has changed first. Runs on the thread that owns the sites' context,
// whose environment `env` is, with no Java exception pending, and leaves
// none.
int ReadFieldSite(JNIEnv *env, FieldSites *sites, ULONG argc,
                  const RXSTRING *argv, char *text);

// Takes the field site that the call of `argv` just left in `frame`, the
// context's call frame, whose result said so, and clears the frame's bean.
// A site that cannot be had is left out, and so is one of a context whose
// sites were lately released unused, now and then: taking a site costs
// about as much as a call into Java. Runs on the thread that owns the
// sites' context, with no Java exception pending, and leaves none.
void LearnFieldSite(JNIEnv *env, FieldSites *sites, jobject frame, ULONG argc,
                    const RXSTRING *argv);

// Deletes the references of every site through `env`, the calling thread's
// environment (the cache leaves them to the VM when it has none).
void ReleaseFieldSites(JNIEnv *env, FieldSites *sites);

#endif
