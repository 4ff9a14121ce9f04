#!/usr/bin/env bash
# Makes build/deb/retuscan-scan_VERSION_ARCH.deb: the scanner built optimised with Debian's build
# flags (the `package` preset), its manual page, the copyright file, and the shared libraries it
# needs as dpkg-shlibdeps finds them. Installs whatever it finds missing first (as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
umask 022

bash scripts/install-deps.sh

# dpkg-buildflags: Debian's hardening (stack protector, fortified calls, a wholly read-only global
# offset table), which lintian looks for; the `package` preset adds the optimisation.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake --preset package -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build --preset package

build=build/package
manual=$build/scanner/retuscan-scan.1
# The page is written from the same text as --help-fields, by whichever target of the build makes it.
if ninja -C "$build" -t query scanner/retuscan-scan.1 >/dev/null 2>&1; then
  cmake --build "$build" --target scanner/retuscan-scan.1
fi
if [ ! -f "$manual" ]; then
  echo "package-deb: no manual page at $manual; the build should have written it" >&2
  exit 1
fi
version=$(sed -n 's/^#define RETUSCAN_VERSION_TEXT "\(.*\)"$/\1/p' "$build/version/Version.h")
arch=$(dpkg --print-architecture)

out=build/deb
stage=$out/retuscan-scan
rm -rf "$stage"
mkdir -p "$stage/DEBIAN" "$stage/usr/bin" "$stage/usr/share/man/man1" "$stage/usr/share/doc/retuscan-scan"
# As Debian's own packages strip: the debugging data and the compiler's notes go, the symbols that
# the dynamic linker needs stay.
strip --remove-section=.comment --remove-section=.note --strip-unneeded \
  -o "$stage/usr/bin/retuscan-scan" "$build/scanner/retuscan-scan"
gzip -9n <"$manual" >"$stage/usr/share/man/man1/retuscan-scan.1.gz"
cp scripts/deb/copyright "$stage/usr/share/doc/retuscan-scan/copyright"
# A native package's changelog, one entry for the version, dated by the last commit and signed by
# the control file's maintainer.
maintainer=$(sed -n 's/^Maintainer: //p' scripts/deb/control)
{
  printf 'retuscan-scan (%s) unstable; urgency=medium\n\n  * Retuscan %s.\n\n' "$version" "$version"
  printf ' -- %s  %s\n' "$maintainer" "$(LC_ALL=C date -R -u -d "@$(git log -1 --format=%ct)")"
} | gzip -9n >"$stage/usr/share/doc/retuscan-scan/changelog.gz"

# dpkg-shlibdeps reads the package's name from a debian/control beside it.
shlibs=$out/shlibdeps
mkdir -p "$shlibs/debian"
printf 'Source: retuscan\n\nPackage: retuscan-scan\nArchitecture: any\n' >"$shlibs/debian/control"
depends=$(cd "$shlibs" && dpkg-shlibdeps -O "-e$root/$stage/usr/bin/retuscan-scan" | sed -n 's/^shlibs:Depends=//p')
if [ -z "$depends" ]; then
  echo "package-deb: dpkg-shlibdeps found no shared libraries for the scanner" >&2
  exit 1
fi

# For debsums, which checks an installed package's files against them.
(cd "$stage" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  scripts/deb/control >"$stage/DEBIAN/control"

deb=$out/retuscan-scan_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "package-deb: $deb"
