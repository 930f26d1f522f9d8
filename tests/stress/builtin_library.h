// The stress program links the library's objects, so that it can look at
// the registry between steps, and it is also the library that Java loads:
// to Java, a program that holds JNI_OnLoad_Kelvane_OREXX is the library
// "Kelvane_OREXX" built in, so System.loadLibrary binds the native methods
// to the program's own symbols instead of loading libKelvane_OREXX.so.
// Rexx and Java thus share one registry, the one the stress looks at.
#ifndef KELVANE_TESTS_STRESS_BUILTIN_LIBRARY_H
#define KELVANE_TESTS_STRESS_BUILTIN_LIBRARY_H

// Whether libKelvane_OREXX.so has been loaded into the process after all,
// which would give Java a registry of its own.
bool SharedLibraryLoaded(void);

#endif
