// What the stress looks at between its steps: the registry of the library
// that it links, and the Java state of the calling thread.
#ifndef KELVANE_TESTS_STRESS_REGISTRY_CHECKS_H
#define KELVANE_TESTS_STRESS_REGISTRY_CHECKS_H

#include <string>

// The registry as its dump shows it, for a failure report.
std::string RegistryPicture(void);

// The counter of thread `tid`'s node, or -1 when it has none.
int NodeCounter(unsigned long tid);

// Nodes in the registry, and entries set aside for nested runs.
int RegistryNodeCount(void);
int SavedNodeCount(void);

// What is wrong with the Java state of the calling thread, a thread that has
// no Java frame to return to, or "": an exception left pending there would
// poison its next JNI call; `mayBeAttached` false also wants the thread
// detached from the VM.
std::string JavaStateProblem(bool mayBeAttached);

#endif
