#!/usr/bin/env bash
# Builds the Debian package of the program and its helper programs from this tree, as
# build/package/tavolux_<version>_<arch>.deb, and checks it with lintian (an error fails). The
# version is the program's own (project() in CMakeLists.txt). dpkg-buildpackage runs in
# build/package/tavolux-<version>/, which holds a copy of debian/ with its changelog written; the
# program is built from the tree in build/package/build, in Release as scripts/run.sh builds it,
# so nothing is written into the tree. The build's output goes to build/package/build.log;
# lintian's findings and, last, the package's path are printed.
#
#   scripts/package.sh        HX_PACKAGE_JOBS sets the build's parallel jobs (default: the cores)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh

version=$(sed -n 's/^project(tvx_client VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "no version in CMakeLists.txt's project()" >&2; exit 1; }
out=$top/build/package
stage=$out/tavolux-$version
rm -rf "$stage"
mkdir -p "$stage"
cp -r debian "$stage/"

# The changelog's date is the last commit's, so that the same tree gives the same package.
epoch=$(git log -1 --format=%ct 2>/dev/null || date +%s)
maintainer=$(sed -n 's/^Maintainer: //p' debian/control)
cat >"$stage/debian/changelog" <<EOF
tavolux ($version) unstable; urgency=medium

  * The program's version $version.

 -- $maintainer  $(date -R -u -d "@$epoch")
EOF

# Paths below the tree are hashed relative to it, so that any clone hits the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
rm -f "$out"/tavolux_"$version"_*.deb "$out"/tavolux-dbgsym_"$version"_*.deb
log=$out/build.log
if ! (cd "$stage" && HX_SOURCE_DIR=$top HX_BUILD_DIR=$out/build \
  dpkg-buildpackage -b -us -uc -j"${HX_PACKAGE_JOBS:-$(nproc)}") >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "the package build failed; its whole output is in $log" >&2
  exit 1
fi
package=$(ls "$out"/tavolux_"$version"_*.deb)
# Every tag it finds is printed; an error fails.
lintian --fail-on error --display-info "$package"
echo "$package"
