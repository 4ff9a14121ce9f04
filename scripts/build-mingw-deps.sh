#!/usr/bin/env bash
# Builds zlib, libpng 1.6, libjpeg-turbo, expat, Exiv2 0.27 and GoogleTest as static MinGW i686
# libraries from Debian's source packages into build/deps/mingw-i686, each of the version that the
# native build links (its installed -dev package's), so that both systems read a file with the same
# code; where apt cannot fetch that source, the newest that it can, saying so. Reuses what is
# already there while the native versions are those it was built for.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/build/deps"
prefix="$deps/mingw-i686"
src="$deps/src"
toolchain="$root/cmake/mingw-i686.cmake"
jobs=$(nproc)
host=i686-w64-mingw32

mkdir -p "$prefix/lib" "$prefix/include" "$src"

# The first run takes a minute or more and says why; the libraries' own output is kept in a log
# beside each build and shown only when that build fails.
announce() { # announce LIBRARY
  echo "build-mingw-deps: building $1 for Windows from Debian's source, once (kept in $prefix)"
}
logged() { # logged LOG COMMAND...: runs COMMAND with its output in LOG, shown if it fails
  local log=$1; shift
  "$@" >>"$log" 2>&1 || { cat "$log" >&2; echo "build-mingw-deps: failed; its output is above and in $log" >&2; return 1; }
}

# The native build's package of each library, whose source package and version the Windows
# build takes: BUILD_NAME:DEV_PACKAGE.
native_packages="zlib:zlib1g-dev libpng:libpng-dev libjpeg:libjpeg62-turbo-dev expat:libexpat1-dev exiv2:libexiv2-dev"
declare -A source_of version_of dev_of
wanted=""
for entry in $native_packages; do
  name=${entry%%:*} dev=${entry#*:}
  dev_of[$name]=$dev
  if [ "$(dpkg-query -W -f '${db:Status-Status}' "$dev" 2>/dev/null)" != installed ]; then
    echo "build-mingw-deps: $dev is not installed; the Windows build takes each library's version from the native build's package (bash scripts/install-deps.sh installs them)" >&2
    exit 1
  fi
  read -r source_of[$name] version_of[$name] < <(dpkg-query -W -f '${source:Package} ${source:Version}\n' "$dev")
  wanted+="$name ${source_of[$name]} ${version_of[$name]} $dev"$'\n'
done

# Libraries built from other versions than the native ones are built again, all of them: each
# compiles against the others' headers.
if [ "$(cat "$deps/native-versions" 2>/dev/null)" != "${wanted%$'\n'}" ]; then
  rm -rf "$prefix" "$deps"/build-* "$deps/native-versions"
  mkdir -p "$prefix/lib" "$prefix/include"
fi

changelog_version() { dpkg-parsechangelog -l "$1/debian/changelog" -SVersion; }

# Unpacks Debian's source of PACKAGE=VERSION in place of any other; apt-get source checks its
# signature. Prints the folder; fails, leaving what was there, where apt cannot fetch it.
fetch_version() { # fetch_version PACKAGE VERSION LOG
  local fetched
  fetched=$(mktemp -d "$src/.fetch.XXXXXX")
  if ! (cd "$fetched" && apt-get source -q "$1=$2") >>"$3" 2>&1; then
    rm -rf "$fetched"
    return 1
  fi
  rm -rf "$src/$1"[-_]*
  mv "$fetched"/* "$src/"
  rm -rf "$fetched"
  ls -d "$src/$1"-*/ | head -n 1 | sed 's:/$::'
}

# Debian's source of the native version, unpacked once. A mirror may list a version that it no
# longer serves (a security update's, say): then the newest version that it serves is built, and
# said so here and in the release's notices, since the two systems may then read some files
# differently.
fetch() { # fetch BUILD_NAME: prints the source folder
  local name=$1 pkg=${source_of[$1]} version=${version_of[$1]} dir other
  local log="$deps/fetch-$pkg.log"
  dir=$(ls -d "$src/$pkg"-*/ 2>/dev/null | head -n 1 | sed 's:/$::')
  if [ -n "$dir" ] && [ "$(changelog_version "$dir")" = "$version" ]; then
    echo "$dir"
    return
  fi
  : >"$log"
  if fetch_version "$pkg" "$version" "$log"; then return; fi
  for other in $(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -rV | uniq); do
    [ "$other" = "$version" ] && continue
    if [ -n "$dir" ] && [ "$(changelog_version "$dir")" = "$other" ] || dir=$(fetch_version "$pkg" "$other" "$log"); then
      {
        echo "build-mingw-deps: Debian's source of $pkg $version, the version of the native build's ${dev_of[$name]}, cannot be fetched:"
        grep -E '^E:' "$log" | sort -u | sed 's/^/  apt-get: /'
        echo "  so $pkg $other, the newest that apt can fetch, is built for Windows instead: the two systems"
        echo "  may read some files differently, and the release's NOTICES.txt says so. (apt-get's output: $log)"
      } >&2
      echo "$dir"
      return
    fi
  done
  echo "build-mingw-deps: apt cannot fetch any source of $pkg (apt-get's output: $log)" >&2
  return 1
}

# Every source first, so that a library that cannot be had stops the build before any of it, and
# every such library is named at once.
declare -A dir_of
unfetched=0
for entry in $native_packages; do
  name=${entry%%:*}
  if ! dir=$(fetch "$name"); then
    unfetched=$((unfetched + 1))
    continue
  fi
  dir_of[$name]=$dir
done
if [ "$unfetched" -gt 0 ]; then
  echo "build-mingw-deps: $unfetched of the libraries' sources could not be fetched; nothing was built" >&2
  exit 1
fi

# Each library is built as of its Debian package's last changelog entry, as dpkg-buildpackage
# builds it: Exiv2 writes the compile date and time into its version information.
date_of_package() { # date_of_package SOURCE_DIR
  export SOURCE_DATE_EPOCH
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$1/debian/changelog" -STimestamp)
}

cmake_dep() { # cmake_dep SOURCE_DIR BUILD_NAME [CMAKE ARGS...]
  local dir=$1 name=$2; shift 2
  local log="$deps/build-$name.log"
  rm -f "$log"
  logged "$log" cmake -S "$dir" -B "$deps/build-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DRETUSCAN_DEPS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@"
  logged "$log" cmake --build "$deps/build-$name" -j "$jobs"
  logged "$log" cmake --install "$deps/build-$name"
}

if [ ! -f "$prefix/lib/libz.a" ]; then
  announce zlib
  dir=${dir_of[zlib]}
  date_of_package "$dir"
  # Debian's repacked source has no win32 makefile; zlib is a handful of C files.
  obj="$deps/build-zlib"
  mkdir -p "$obj"
  for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    $host-gcc-posix -O2 "-ffile-prefix-map=$root/=" -c "$dir/$c.c" -o "$obj/$c.o"
  done
  $host-ar rcs "$prefix/lib/libz.a" "$obj"/*.o
  cp "$dir/zlib.h" "$dir/zconf.h" "$prefix/include/"
fi

if [ ! -f "$prefix/lib/libpng16.a" ] && [ ! -f "$prefix/lib/libpng.a" ]; then
  announce libpng
  dir=${dir_of[libpng]}
  date_of_package "$dir"
  cmake_dep "$dir" libpng -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
fi

if [ ! -f "$prefix/lib/libjpeg.a" ]; then
  announce libjpeg-turbo
  dir=${dir_of[libjpeg]}
  date_of_package "$dir"
  cmake_dep "$dir" libjpeg -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DCMAKE_ASM_NASM_COMPILER=nasm -DCMAKE_INSTALL_LIBDIR="$prefix/lib"
fi

if [ ! -f "$prefix/lib/libexpat.a" ]; then
  announce expat
  dir=${dir_of[expat]}
  date_of_package "$dir"
  # Debian's backported security fixes test '#if XML_DTD == 1', but expat 2.5's CMake template
  # defines XML_DTD empty (Debian builds with autotools, which define it to 1).
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$dir/expat/expat_config.h.cmake"
  cmake_dep "$dir/expat" expat -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF -DCMAKE_INSTALL_LIBDIR=lib
fi

if [ ! -f "$prefix/lib/libexiv2.a" ]; then
  announce Exiv2
  dir=${dir_of[exiv2]}
  date_of_package "$dir"
  # Only the metadata reading that the scanner's history needs: no command, no network, no
  # translations, and narrow paths (the scanner hands Exiv2 the bytes, not the path).
  cmake_dep "$dir" exiv2 -DBUILD_SHARED_LIBS=OFF -DEXIV2_ENABLE_XMP=ON -DEXIV2_ENABLE_PNG=ON \
    -DEXIV2_ENABLE_BMFF=ON -DEXIV2_ENABLE_NLS=OFF -DEXIV2_ENABLE_VIDEO=OFF -DEXIV2_ENABLE_WEBREADY=OFF \
    -DEXIV2_ENABLE_CURL=OFF -DEXIV2_ENABLE_SSH=OFF -DEXIV2_ENABLE_LENSDATA=OFF -DEXIV2_ENABLE_PRINTUCS2=OFF \
    -DEXIV2_ENABLE_WIN_UNICODE=OFF -DEXIV2_BUILD_SAMPLES=OFF -DEXIV2_BUILD_EXIV2_COMMAND=OFF \
    -DEXIV2_BUILD_UNIT_TESTS=OFF -DEXIV2_BUILD_FUZZ_TESTS=OFF -DEXIV2_BUILD_DOC=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_Iconv=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
    -DEXPAT_LIBRARY="$prefix/lib/libexpat.a" -DEXPAT_INCLUDE_DIR="$prefix/include"
fi

if [ ! -f "$prefix/lib/libgtest.a" ]; then
  announce GoogleTest
  cmake_dep /usr/src/googletest gtest -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON -DCMAKE_INSTALL_LIBDIR=lib
fi
# For the release's notices: which Debian source each library was built from, and the files that
# each installed (CMake's install manifest; zlib's three written here).
printf '%s\n' "$prefix/lib/libz.a" "$prefix/include/zlib.h" "$prefix/include/zconf.h" > "$deps/build-zlib/install_manifest.txt"
for entry in $native_packages; do
  name=${entry%%:*}
  echo "${dir_of[$name]}" > "$deps/build-$name/debian-source"
  echo "${entry#*:} ${version_of[$name]}" > "$deps/build-$name/native-package"
done
echo "${wanted%$'\n'}" > "$deps/native-versions"
echo "MinGW libraries ready in $prefix"
