// The tokenised images of sources that Java ran, kept so that running the
// same source again skips the parse.
//
// Regina hands back its tokenised image of an in-storage source after the
// parse (the second entry of the in-storage pair) and, given the image
// together with the source, runs it without parsing: the source still
// serves sourceline(), trace lines and error messages, and the program name
// and call type are the run's own, so a run from the image and the source
// behaves as a run from the source. An image exists only for a source that
// parsed; a source that fails to parse is parsed again every time.
//
// An entry is found by the exact bytes of its source. It is shared by every
// thread: Regina only reads an image it is given. A run holds the entry it
// uses from before RexxStart until after it; an entry pushed out of the
// cache meanwhile is freed when its last holder lets go. The cache is
// bounded in entries and in bytes (sources and images together), pushing
// out the entry used longest ago.
#ifndef KELVANE_JAVA_IMAGE_CACHE_H
#define KELVANE_JAVA_IMAGE_CACHE_H

#include <cstddef>
#include <cstdint>
#include <memory>

enum {
  SCRIPT_IMAGE_ENTRIES_MAX = 64,
  SCRIPT_IMAGE_BYTES_MAX = 8 * 1024 * 1024,
  // A larger source and image are not kept: one script would push out all
  // others.
  SCRIPT_IMAGE_ENTRY_BYTES_MAX = SCRIPT_IMAGE_BYTES_MAX / 4
};

struct ScriptImage {
  uint64_t hash;  // of the source bytes
  char *source;   // copy of the source bytes (malloc)
  size_t sourceLength;
  char *image;  // Regina's storage, released with RexxFreeMemory
  size_t imageLength;
  size_t bytes;  // what the entry counts against the bound
  int holders;   // runs that use the image now
  int cached;    // still findable; else freed with its last holder
  uint64_t lastUse;
  int setsNothing;  // no clause of the source sets a variable (rexx_source.h)
};

// The image of `source` when the cache has one, held for the caller, who
// gives it back with ReleaseScriptImage; null otherwise.
ScriptImage *AcquireScriptImage(const char *source, size_t sourceLength);

// Offers the image that Regina made of `source`. When the cache keeps it,
// it takes over `image` and returns its entry held for the caller; null
// when it does not keep it (too large, or the source is cached already), and
// the caller keeps `image`.
ScriptImage *AdoptScriptImage(const char *source, size_t sourceLength,
                              char *image, size_t imageLength);

// Gives back an entry from AcquireScriptImage or AdoptScriptImage; null is
// ignored.
void ReleaseScriptImage(ScriptImage *entry);

// The holder of an entry held for the caller, which gives it back when it
// goes.
struct ScriptImageRelease {
  void operator()(ScriptImage *entry) const noexcept {
    ReleaseScriptImage(entry);
  }
};
typedef std::unique_ptr<ScriptImage, ScriptImageRelease> HeldScriptImage;

// Empties the cache. Entries that runs hold are freed when they are given
// back.
void ForgetScriptImages(void);

// What the cache keeps now: entries and their bytes.
void CountScriptImages(size_t *entries, size_t *bytes);

#endif
