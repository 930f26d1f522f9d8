// What BsfLoadJava does beyond the program's request so that the Java VM
// cannot harm the process hosting it: the options the library adds, and
// the refusal to start a VM that cannot start.
#ifndef KELVANE_REXX_VM_HOST_H
#define KELVANE_REXX_VM_HOST_H

#include <jni.h>

#include "platform/platform.h"
#include "platform/rexx_api.h"

// The options AppendHostVmOptions may add: -Xrs, native access, -Xss0 and
// the two hooks.
enum { HOST_VM_OPTION_COUNT = 5 };

// The feature release (17, 25) of the VM whose library `entry` holds, from
// the "release" file of its Java home; 0 when it is not known.
int VmFeatureVersion(const JvmEntryPoints *entry);

// The same from the text of a "release" file (its JAVA_VERSION line).
int FeatureVersionOfRelease(const char *release);

// The first release whose VM warns about restricted methods (System.load,
// the foreign function interface) in a module without native access.
enum { NATIVE_ACCESS_WARNING_VERSION = 22 };

// Appends to `options` (with room for HOST_VM_OPTION_COUNT more after
// `*count`) "-Xrs", unless the program's own arguments decide the VM's
// signal usage; "--enable-native-access=ALL-UNNAMED" for a VM of
// `featureVersion` NATIVE_ACCESS_WARNING_VERSION or later, unless the
// arguments decide native access; "-Xss0" on a main thread whose stack grows
// on demand, unless they give Java's stack size; and the "exit" and "abort"
// hooks. Each text is a fresh malloc copy that the caller releases with its
// own. Returns 0 when memory runs out, having appended only whole options.
int AppendHostVmOptions(ULONG argc, const RXSTRING *argv, int featureVersion,
                        JavaVMOption *options, int *count);

// 0 when BsfLoadJava may try to create a VM. Otherwise it has written why
// this process can no longer have one, and returns 1.
int VmStartRefused(void);

// Brackets JNI_CreateJavaVM: while it runs, the hooks name the program's
// options when the VM ends the process; afterwards they stay silent. `rc`
// is JNI_CreateJavaVM's result.
void BeginVmStart(ULONG argc, const RXSTRING *argv);
void EndVmStart(jint rc);

#endif
