// Marks the few names that leave the library. Everything else is hidden.
#ifndef KELVANE_EXPORT_H
#define KELVANE_EXPORT_H

#if defined(_WIN32)
// The Windows build names its exports in exports/Kelvane.def alone; adding
// dllexport as well would export the decorated names a second time.
#define KELVANE_EXPORT
#else
#define KELVANE_EXPORT __attribute__((visibility("default")))
#endif

#endif
