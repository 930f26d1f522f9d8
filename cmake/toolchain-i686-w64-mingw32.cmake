# Cross-compiles the 32-bit Windows deliverable with Debian's mingw-w64
# (g++-mingw-w64-i686):
#   cmake -S . -B build-mingw \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KELVANE_MINGW_TRIPLET i686-w64-mingw32)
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
