# What both Windows toolchain files share: Debian's mingw-w64 compilers and
# tools for KELVANE_MINGW_TRIPLET, which the including file sets together
# with CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${KELVANE_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KELVANE_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${KELVANE_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${KELVANE_MINGW_TRIPLET}-dlltool)
set(CMAKE_OBJDUMP ${KELVANE_MINGW_TRIPLET}-objdump)

# Libraries and headers come from the mingw tree only; programs, and the few
# headers that the build copies from the host on purpose, from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KELVANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
