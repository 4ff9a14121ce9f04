# The static MinGW builds of zlib, libpng and libjpeg made by scripts/build-mingw-deps.sh.
if(NOT RETUSCAN_DEPS_PREFIX OR NOT EXISTS "${RETUSCAN_DEPS_PREFIX}/lib/libpng16.a")
  message(FATAL_ERROR "MinGW libraries missing in '${RETUSCAN_DEPS_PREFIX}': run scripts/build-mingw-deps.sh")
endif()

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
