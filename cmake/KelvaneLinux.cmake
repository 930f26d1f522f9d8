# The Linux deliverable: libKelvane_OREXX.so against Regina and the threads
# library. libjvm is never linked; it is loaded at run time.
# Regina's Linux libraries lack the two termination queries.
set(KELVANE_PLATFORM linux regina)
set(KELVANE_LIBRARY_NAME Kelvane_OREXX)
set(KELVANE_LIBRARY_PREFIX lib)

find_package(Threads REQUIRED)
include(KelvaneJdk)
find_path(JAVA_INCLUDE_PATH2 jni_md.h PATHS "${KELVANE_JAVA_HOME}/include/linux"
          NO_DEFAULT_PATH REQUIRED)
find_path(KELVANE_REXXSAA_DIR rexxsaa.h REQUIRED)
find_library(KELVANE_REGINA regina REQUIRED)

set(KELVANE_JNI_INCLUDE_DIRS ${JAVA_INCLUDE_PATH} ${JAVA_INCLUDE_PATH2})
set(KELVANE_REXX_INCLUDE_DIRS ${KELVANE_REXXSAA_DIR})
set(KELVANE_LINK_LIBRARIES ${KELVANE_REGINA} Threads::Threads ${CMAKE_DL_LIBS})
set(KELVANE_WARNINGS -Wall -Wextra -Wno-unused-parameter)
set(KELVANE_DEFINITIONS "")
set(KELVANE_EXPORT_MAP ${CMAKE_CURRENT_SOURCE_DIR}/exports/libKelvane_OREXX.map)
set(KELVANE_EXPORT_LIST ${KELVANE_EXPORT_MAP})
# -z nodelete pins the library, and with it Regina, for the life of the
# process: the Java VM unloads a native library when the class loader that
# loaded it is collected, and the interpreter's state and our registry must
# outlive that (a later load through another loader finds them in place).
set(KELVANE_LINK_OPTIONS "-Wl,--version-script=${KELVANE_EXPORT_MAP}"
                         "-Wl,--no-undefined" "-Wl,-z,nodelete")
