/* The machine-dependent half of the JNI header for 32-bit and 64-bit
 * Windows. The JDK of the build machine only carries its own operating
 * system's half, so the Windows build takes this one together with that
 * JDK's jni.h. long has 32 bits on both, as jint needs.
 *
 * JNICALL is the Windows JNI convention, __stdcall, which on x86 gives the
 * decorated names that exports/Kelvane.def aliases; x64 has only the one
 * convention, and the compiler ignores it there. JNIEXPORT stays empty: the
 * .def alone names what the DLL exports, and dllexport would add the
 * decorated names a second time. */
#ifndef _JAVASOFT_JNI_MD_H_
#define _JAVASOFT_JNI_MD_H_

#define JNIEXPORT
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef __int64 jlong;
typedef signed char jbyte;

#endif
