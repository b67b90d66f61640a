#!/usr/bin/env bash
# A C program links the installed libdbgauge the two ways a library user would: compiled
# with `pkg-config --cflags --libs dbgauge`, and built by a CMake project with
# find_package(dbgauge). The installation is copied elsewhere first (its files must not
# depend on where it was installed). Each program must record the soname libdbgauge.so.1,
# run with the copy's library file, and agree on the version with the installed dbgauge,
# pkg-config and the CMake package.
# The installed programs and libraries are stripped when the build says they should be.
#   link_test.sh PREFIX CONSUMER_DIR CC STRIPPED [EXTRA_FLAGS]
# STRIPPED: ON or OFF (the build's DBGAUGE_STRIP). EXTRA_FLAGS: compiler and linker flags
# of the build under test (its sanitizers).
set -euo pipefail
prefix=$(cd "${1:?usage: link_test.sh PREFIX CONSUMER_DIR CC STRIPPED [EXTRA_FLAGS]}" && pwd)
consumer=$(cd "$2" && pwd)
cc=$3
stripped=$4
extra=${5:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/dbgauge-link.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -a "$prefix" "$work/prefix"
p=$work/prefix
# No notice pipe of the library's in the shared /tmp.
export DBGAUGE_PIPE_DIR=$work

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

version_line=$("$p/bin/dbgauge" --version)
[[ $version_line =~ ^dbgauge\ ([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] ||
  { echo "FAIL: dbgauge --version printed \"$version_line\", not \"dbgauge X.Y.Z\"" >&2; exit 1; }
version=${version_line#dbgauge }
major=${BASH_REMATCH[1]}

# The library's files: the versioned file, and the soname and development links to it.
[ -f "$p/lib/libdbgauge.so.$version" ] && [ ! -L "$p/lib/libdbgauge.so.$version" ] ||
  fail "lib/libdbgauge.so.$version is not the library file"
for link in "libdbgauge.so.$major" libdbgauge.so; do
  [ -L "$p/lib/$link" ] && [ "$(readlink -f "$p/lib/$link")" = "$p/lib/libdbgauge.so.$version" ] ||
    fail "lib/$link does not link to libdbgauge.so.$version"
done
soname=$(readelf -d "$p/lib/libdbgauge.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libdbgauge.so.$major" ] || fail "the library's soname is \"$soname\""

for file in bin/dbgauge bin/pingdb "lib/libdbgauge.so.$version" lib/liboci.so lib/libociw32.so; do
  if readelf -S "$p/$file" | grep -q ' \.symtab '; then
    [ "$stripped" = OFF ] || fail "$file keeps its symbol table: the install did not strip it"
  else
    [ "$stripped" = ON ] || fail "$file has no symbol table, but this build does not strip"
  fi
done

# Checks a built probe: its recorded dependency, its run, its version, its library file.
check_probe() {
  local how=$1 exe=$2 out
  readelf -d "$exe" | grep -q "(NEEDED).*\[libdbgauge\.so\.$major\]" ||
    fail "$how: the program does not record libdbgauge.so.$major"
  if ! out=$("$exe" 2>&1); then
    fail "$how: the program failed: $out"
    return
  fi
  grep -qx "dbgauge $version" <<<"$out" || fail "$how: the program's header says: $out"
  grep -qx "library $p/lib/libdbgauge.so.$version" <<<"$out" ||
    fail "$how: the program did not run with the copy's library: $out"
}

# The monitor reads its message catalogue from the host program's installation
# (<bin>/../dat), so the probes are host programs of the copy: they go into its bin.

# pkg-config, finding the file through PKG_CONFIG_PATH only.
export PKG_CONFIG_PATH=$p/lib/pkgconfig PKG_CONFIG_LIBDIR=$p/lib/pkgconfig
pc_version=$(pkg-config --modversion dbgauge) || fail "pkg-config does not find dbgauge"
[ "$pc_version" = "$version" ] || fail "pkg-config gives version $pc_version, dbgauge $version"
read -ra pc_flags <<<"$(pkg-config --cflags --libs dbgauge)"
read -ra extra_flags <<<"$extra"
if "$cc" -std=c11 -Wall -Wextra -Werror "${extra_flags[@]}" "$consumer/link_probe.c" \
     "${pc_flags[@]}" "-Wl,-rpath,$p/lib" -o "$p/bin/pc_probe" 2>"$work/pc.log"; then
  check_probe pkg-config "$p/bin/pc_probe"
else
  fail "the probe does not build with pkg-config's flags (${pc_flags[*]}): $(cat "$work/pc.log")"
fi

# find_package(dbgauge 1.0) builds and runs; a later major version is refused.
cmake_configure() {
  cmake -S "$consumer" -B "$work/$1" -DCMAKE_PREFIX_PATH="$p" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_C_FLAGS="$extra" -DCMAKE_EXE_LINKER_FLAGS="$extra" "${@:2}" >"$work/$1.log" 2>&1
}
if cmake_configure cmake-build -DDBGAUGE_WANTED="$major.0" &&
   cmake --build "$work/cmake-build" >>"$work/cmake-build.log" 2>&1 &&
   cp "$work/cmake-build/link_probe" "$p/bin/cmake_probe"; then
  check_probe find_package "$p/bin/cmake_probe"
else
  fail "find_package(dbgauge $major.0) did not build the probe: $(cat "$work/cmake-build.log")"
fi
if cmake_configure cmake-next -DDBGAUGE_WANTED="$((major + 1)).0"; then
  fail "find_package(dbgauge $((major + 1)).0) accepted version $version"
fi
grep -q "dbgaugeConfig.cmake, version: $version" "$work/cmake-next.log" ||
  fail "find_package(dbgauge $((major + 1)).0) failed for another reason: $(cat "$work/cmake-next.log")"

exit $failed
