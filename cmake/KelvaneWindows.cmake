# The Windows deliverable: Kelvane.dll, for 32-bit (x86) or 64-bit (x64)
# Windows as the toolchain file decides. The Java VM's jvm.dll is never
# linked; it is loaded at run time. Besides the interpreter's DLLs the DLL
# imports only KERNEL32 and the C runtime msvcrt that mingw's startup code
# needs; libgcc and libstdc++ are linked in.
#
# x86: the interpreter's rexx.dll (four calls by ordinal) and REXXAPI.dll
#      (by plain name), and the decorated export names of __stdcall.
# x64: one calling convention and no decoration. 64-bit Regina keeps its
#      whole interface in regina.dll, by plain name, and lacks the two
#      termination queries, which the library then answers itself; the
#      export names are the x86 ones without their decoration.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KELVANE_WINDOWS_ARCH x64)
  set(KELVANE_PLATFORM windows regina)
  set(KELVANE_REXX_IMPORT_DEFS regina_windows_x64)
  set(KELVANE_EXPORT_DEF ${CMAKE_CURRENT_SOURCE_DIR}/exports/Kelvane_x64.def)
else()
  set(KELVANE_WINDOWS_ARCH x86)
  set(KELVANE_PLATFORM windows)
  set(KELVANE_REXX_IMPORT_DEFS rexx_windows rexxapi_windows)
  set(KELVANE_EXPORT_DEF ${CMAKE_CURRENT_SOURCE_DIR}/exports/Kelvane.def)
endif()
set(KELVANE_LIBRARY_NAME Kelvane)
set(KELVANE_LIBRARY_PREFIX "")

# The JDK's jni.h serves every platform; the Windows half, jni_md.h, is our
# own (src/platform/win32).
include(KelvaneJdk)

# Regina's rexxsaa.h declares the classic interface for mingw, with the
# __stdcall convention on x86. It lives among the host's system headers,
# which must not shadow mingw's, so the build uses a copy.
find_file(KELVANE_REXXSAA_H rexxsaa.h PATHS /usr/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(KELVANE_REXX_HEADER_DIR ${CMAKE_BINARY_DIR}/rexx-include)
configure_file(${KELVANE_REXXSAA_H} ${KELVANE_REXX_HEADER_DIR}/rexxsaa.h COPYONLY)

# Import libraries from our own lists in src/platform, one per interpreter
# DLL. --kill-at makes the x86 import library ask for plain names where the
# list gives the decorated ones; x64 has no decoration to remove. They are
# made when the build is configured; editing a list configures again.
find_program(KELVANE_DLLTOOL NAMES ${CMAKE_DLLTOOL}
             ${KELVANE_MINGW_TRIPLET}-dlltool REQUIRED)
set(KELVANE_IMPORT_LIB_DIR ${CMAKE_BINARY_DIR}/import-libs)
file(MAKE_DIRECTORY ${KELVANE_IMPORT_LIB_DIR})
set(KELVANE_REXX_IMPORT_LIBS "")
foreach(list ${KELVANE_REXX_IMPORT_DEFS})
  set(def ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/${list}.def)
  set(implib ${KELVANE_IMPORT_LIB_DIR}/lib${list}.a)
  execute_process(
    COMMAND ${KELVANE_DLLTOOL} --kill-at --input-def ${def}
            --output-lib ${implib}
    RESULT_VARIABLE dlltool_rc)
  if(NOT dlltool_rc EQUAL 0)
    message(FATAL_ERROR "dlltool could not make ${implib} from ${def}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  list(APPEND KELVANE_REXX_IMPORT_LIBS ${implib})
endforeach()

set(KELVANE_JNI_INCLUDE_DIRS ${JAVA_INCLUDE_PATH}
    ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/win32)
set(KELVANE_REXX_INCLUDE_DIRS ${KELVANE_REXX_HEADER_DIR})
set(KELVANE_LINK_LIBRARIES ${KELVANE_REXX_IMPORT_LIBS})
set(KELVANE_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# Keeps windows.h, which rexxsaa.h includes for mingw, from defining min, max
# and the rarely used APIs in every source.
set(KELVANE_DEFINITIONS WIN32_LEAN_AND_MEAN NOMINMAX)
# The .def names every export (on x86 it aliases each to mingw's
# decoration); it also turns mingw's automatic export of all symbols off.
# Neither dllexport nor --kill-at is used: both would change the x86 names.
set(KELVANE_LINK_OPTIONS ${KELVANE_EXPORT_DEF} -static-libgcc
    -static-libstdc++ -Wl,--no-undefined)
set(KELVANE_EXPORT_LIST ${KELVANE_EXPORT_DEF})
