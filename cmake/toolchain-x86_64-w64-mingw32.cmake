# Cross-compiles the 64-bit Windows deliverable with Debian's mingw-w64
# (g++-mingw-w64-x86-64):
#   cmake -S . -B build-mingw64 \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KELVANE_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
