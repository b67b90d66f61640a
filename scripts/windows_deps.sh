#!/usr/bin/env bash
# Prepares what the Windows cross-build needs: scripts/windows_deps.sh CACHE
# Installs Debian's mingw-w64 compilers (the -posix ones: the -win32 ones lack std::thread)
# and Wine, then builds the client libraries that Debian ships no mingw build of, from
# Debian's own source packages of the versions it ships: PostgreSQL's client library
# (libpq, only src/include, src/common, src/port and src/interfaces/libpq) and pugixml.
# Each build lands in CACHE/<name>-<version>/<arch>/ and is reused while it is there, and
# CACHE/<name>.current names the directory of the version in use;
# a build that fails leaves no directory behind, so the next run starts it again.
# DBGAUGE_WINDOWS_ARCHS chooses the architectures (default "x86_64 i686"); DBGAUGE_JOBS
# the parallel jobs of make (default: the number of processors).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ]; then
  echo "usage: $0 CACHE   (the directory that keeps the cross-built client libraries)" >&2
  exit 2
fi
mkdir -p "$1"
cache=$(cd "$1" && pwd)
archs=${DBGAUGE_WINDOWS_ARCHS:-x86_64 i686}
jobs=${DBGAUGE_JOBS:-$(nproc)}

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

# The compilers, Wine (to run the x86_64 programs), and what unpacking a source package
# and configuring PostgreSQL need.
packages=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix
  wine64 dpkg-dev cmake ninja-build make perl bison flex
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "windows_deps: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# The versions Debian ships of a source package, the one to try first: the version
# of BINARY installed here (the one the Linux build links), then every version the package
# lists name, newest first. An archive may list a version whose source it does not hold
# (a security update's, say): the next one is tried then.
shipped_versions() {
  local source_package=$1 binary=$2
  dpkg-query -W -f='${Status} ${Version}\n' "$binary" 2>/dev/null |
    awk '/install ok installed/ {print $4}'
  apt-cache showsrc "$source_package" 2>/dev/null | awk '/^Version:/ {print $2}' |
    sort -ru -V
}

# Source packages come from the same archive as the binaries: a deb-src stanza of our own
# beside each deb stanza of the system's list, with its URIs, suites and key.
source_list=/etc/apt/sources.list.d/dbgauge-windows-src.sources
sources_ready=
enable_sources() {
  [ -n "$sources_ready" ] && return 0
  local system_list=/etc/apt/sources.list.d/debian.sources
  if [ ! -f "$system_list" ]; then
    echo "windows_deps: $system_list is missing: cannot name the archive for source packages" >&2
    return 1
  fi
  local wanted
  wanted="# Written by dbgauge's scripts/windows_deps.sh: Debian's source packages, from the
# same archive as $system_list.
$(sed -e 's/^Types:.*/Types: deb-src/' "$system_list")"
  if [ ! -f "$source_list" ] || [ "$(cat "$source_list")" != "$wanted" ]; then
    printf '%s\n' "$wanted" | "${sudo_cmd[@]}" tee "$source_list" >/dev/null
    "${sudo_cmd[@]}" apt-get update -qq
  fi
  sources_ready=1
}

# fetch_source PACKAGE VERSION DIR: unpacks Debian's source package into DIR/src.
fetch_source() {
  local package=$1 version=$2 dir=$3
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && apt-get source -qq --download-only "$package=$version" >/dev/null 2>&1) || return 1
  (cd "$dir" && dpkg-source --no-check -x ./*.dsc src >/dev/null) || return 1
  touch "$dir/src/.fetched"
}

triplet() { echo "$1-w64-mingw32"; }

# libpq: PostgreSQL's configure for the mingw host, then make in the client's directories
# only. The installed tree holds include/ (libpq-fe.h and the headers it needs), bin/libpq.dll
# and lib/libpq.a (its import library).
build_libpq() {
  local arch=$1 version=$2 work=$3 prefix=$4
  local build=$work/build-$arch host
  host=$(triplet "$arch")
  rm -rf "$build" && mkdir -p "$build"
  (
    cd "$build"
    "$work/src/configure" --host="$host" --prefix="$prefix" \
      CC="$host-gcc-posix" CXX="$host-g++-posix" \
      --without-readline --without-zlib --without-icu --without-openssl \
      --without-gssapi --without-ldap --without-lz4 --without-zstd >configure.log 2>&1 ||
      { tail -20 configure.log >&2; exit 1; }
    # The frontend variants of the support libraries, which the Windows libpq links (not
    # the server's, which libpq's own prerequisite would build too).
    local step
    for step in "src/include" "src/common libpgcommon.a libpgcommon_shlib.a" \
                "src/port libpgport.a libpgport_shlib.a" \
                "src/interfaces/libpq SHLIB_PREREQS=" "src/include install" \
                "src/interfaces/libpq install SHLIB_PREREQS="; do
      # shellcheck disable=SC2086 # the step is a directory and make's arguments
      nice -n 15 make -s -j "$jobs" -C $step >>make.log 2>&1 || { tail -20 make.log >&2; exit 1; }
    done
  )
}

# pugixml: its own CMake build with the project's toolchain file, a static library.
build_pugixml() {
  local arch=$1 version=$2 work=$3 prefix=$4
  local build=$work/build-$arch
  rm -rf "$build"
  nice -n 15 cmake -S "$work/src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-$arch.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF \
    >"$work/cmake-$arch.log" 2>&1 || { tail -20 "$work/cmake-$arch.log" >&2; return 1; }
  nice -n 15 cmake --build "$build" -j "$jobs" >>"$work/cmake-$arch.log" 2>&1 &&
    cmake --install "$build" >>"$work/cmake-$arch.log" 2>&1 ||
    { tail -20 "$work/cmake-$arch.log" >&2; return 1; }
}

# cached NAME SOURCE_PACKAGE BINARY_PACKAGE BUILD_FUNCTION: builds NAME for every
# architecture into CACHE/NAME-VERSION/ARCH unless it is already there for a version
# Debian ships.
cached() {
  local name=$1 source_package=$2 binary_package=$3 build=$4
  enable_sources
  local versions version arch
  versions=$(shipped_versions "$source_package" "$binary_package")
  if [ -z "$versions" ]; then
    echo "windows_deps: Debian's package lists name no source of $source_package" >&2
    return 1
  fi
  for version in $versions; do
    local complete=1
    for arch in $archs; do
      [ -f "$cache/$name-$version/$arch/.complete" ] || complete=
    done
    if [ -n "$complete" ]; then
      echo "windows_deps: $name $version: cached in $cache/$name-$version"
      echo "$cache/$name-$version" >"$cache/$name.current"
      return 0
    fi
  done
  local start=$SECONDS work=
  for version in $versions; do
    work=$cache/work/$name-$version
    [ -f "$work/src/.fetched" ] && break
    fetch_source "$source_package" "$version" "$work" && break
    echo "windows_deps: the source of $source_package $version cannot be fetched"
    rm -rf "$work"
    work=
  done
  if [ -z "$work" ]; then
    echo "windows_deps: no version of Debian's source package $source_package can be fetched" >&2
    return 1
  fi
  local root=$cache/$name-$version
  echo "windows_deps: $name $version: building for $archs from Debian's source package"
  for arch in $archs; do
    [ -f "$root/$arch/.complete" ] && continue
    rm -rf "$root/$arch"
    if ! "$build" "$arch" "$version" "$work" "$root/$arch"; then
      rm -rf "$root/$arch"
      echo "windows_deps: building $name $version for $arch failed (logs in $work)" >&2
      return 1
    fi
    touch "$root/$arch/.complete"
  done
  rm -rf "$work"
  echo "$root" >"$cache/$name.current"
  echo "windows_deps: $name $version: built in $((SECONDS - start)) s"
}

cached libpq postgresql-15 libpq-dev build_libpq
cached pugixml pugixml libpugixml-dev build_pugixml
