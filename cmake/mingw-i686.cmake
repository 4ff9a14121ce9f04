# Cross-build for 32-bit Windows with MinGW-w64; the results run under Wine here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# The posix thread model, so that the C++ runtime (and GoogleTest) has its full threading support;
# the program itself uses the Win32 thread API.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${RETUSCAN_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every Windows that the program supports runs on processors with SSE2. Floating point then works
# in single and double precision as written, as it does natively, rather than in the x87's extended
# precision; and the compiler can vectorise the pixel loops.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# What the compiler writes of a file's name (__FILE__ in assertions and in the XMP toolkit's
# messages) is relative to the checkout, here and in the MinGW libraries built with this file, so
# that the programs' bytes do not depend on where the checkout is. Quoted for paths with spaces.
get_filename_component(checkout "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
string(APPEND CMAKE_C_FLAGS_INIT " \"-ffile-prefix-map=${checkout}/=\"")
string(APPEND CMAKE_CXX_FLAGS_INIT " \"-ffile-prefix-map=${checkout}/=\"")

# One self-contained .exe: no MinGW runtime DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--large-address-aware")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
