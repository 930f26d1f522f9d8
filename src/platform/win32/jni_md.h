/* The machine-dependent half of the JNI header for 32-bit Windows. The JDK
 * of the build machine only carries its own operating system's half, so the
 * Windows build takes this one together with that JDK's jni.h.
 *
 * JNICALL is the Windows JNI convention, __stdcall, which gives the decorated
 * names that exports/Kelvane.def aliases. JNIEXPORT stays empty: that .def
 * alone names what the DLL exports, and dllexport would add the decorated
 * names a second time. */
#ifndef _JAVASOFT_JNI_MD_H_
#define _JAVASOFT_JNI_MD_H_

#define JNIEXPORT
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef __int64 jlong;
typedef signed char jbyte;

#endif
