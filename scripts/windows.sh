#!/usr/bin/env bash
# Cross-builds the Windows DLLs with mingw-w64: scripts/windows.sh OUT
# Prepares the compilers and the client libraries first (scripts/windows_deps.sh, cached in
# DBGAUGE_WINDOWS_CACHE, default ~/.cache/dbgauge-windows), builds each architecture of
# DBGAUGE_WINDOWS_ARCHS (default "x86_64 i686") with warnings as errors in
# DBGAUGE_WINDOWS_BUILD/ARCH (default build-windows/ARCH in the source tree), and copies
# the results to OUT/ARCH/bin together with the DLLs they load (the client library libpq
# and the compiler's runtime).
# The targets built are DBGAUGE_WINDOWS_TARGETS (default: the client oci.dll and
# ociw32.dll, dbgauge.dll, pingdb.exe, and the test hosts sampling_host.exe, abi_suite.exe
# and exception_host.exe, which OUT/ARCH/tests receives with the DLLs they need and, since the
# connection test starts pingdb.exe beside the host's executable, with pingdb.exe and the
# client DLLs; scripts/windows_test.sh runs them).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ]; then
  echo "usage: $0 OUT   (the directory that receives OUT/x86_64 and OUT/i686)" >&2
  exit 2
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
cache=${DBGAUGE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dbgauge-windows}
archs=${DBGAUGE_WINDOWS_ARCHS:-x86_64 i686}
builds=${DBGAUGE_WINDOWS_BUILD:-$top/build-windows}
targets=${DBGAUGE_WINDOWS_TARGETS:-oci ociw32 dbgauge pingdb sampling_host abi_suite exception_host}

DBGAUGE_WINDOWS_ARCHS=$archs "$top/scripts/windows_deps.sh" "$cache"
libpq=$(cat "$cache/libpq.current")
pugixml=$(cat "$cache/pugixml.current")

launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# copy_with_dlls FILE DIR ARCH: copies FILE into DIR with every DLL it imports that is
# found among the client library's and the compiler's files, and theirs in turn.
copy_with_dlls() {
  local file=$1 dir=$2 arch=$3 triplet=$3-w64-mingw32 dll found
  cp "$file" "$dir/"
  for dll in $("$triplet-objdump" -p "$file" | awk '/DLL Name:/ {print $3}'); do
    [ -n "$(find "$dir" -maxdepth 1 -iname "$dll" -print -quit)" ] && continue
    found=$(find "$libpq/$arch/bin" "/usr/lib/gcc/$triplet" "/usr/$triplet/lib" \
                 -iname "$dll" -print -quit 2>/dev/null)
    [ -n "$found" ] && copy_with_dlls "$found" "$dir" "$arch"
  done
  return 0
}

# check_exports DLL ARCH NAME...: DLL's export table holds exactly the NAMEs, undecorated
# (an i686 __stdcall export would show as NAME@BYTES, an export the module-definition
# file does not list as an extra name).
check_exports() {
  local dll=$1 arch=$2 exported expected
  shift 2
  exported=$("$arch-w64-mingw32-objdump" -p "$dll" |
             awk '/^\[Ordinal\/Name Pointer\] Table/ {table = 1; next}
                  table && /^\t\[/ {print $NF; next}
                  table {table = 0}' | sort)
  expected=$(printf '%s\n' "$@" | sort)
  if [ "$exported" != "$expected" ]; then
    echo "windows: $dll does not export exactly its interface (< expected, > exported):" >&2
    diff <(echo "$expected") <(echo "$exported") >&2 || true
    exit 1
  fi
}
# The library's functions: one per function type of the header (NAMEFn).
mapfile -t library_functions < <(sed -nE 's/.*\(\*([A-Za-z_][A-Za-z0-9_]*)Fn\)\(.*/\1/p' \
                                     "$top/include/dbgauge.h")
# The client's exports: the calls of its version script.
mapfile -t client_exports < <(sed -n '/global:/,/local:/p' "$top/pgoci/exports.map" |
                              tr -s ' ;\n' '\n' | grep -vE '^(global:|local:|)$')

for arch in $archs; do
  build=$builds/$arch
  echo "windows: building $arch in $build"
  cmake -S "$top" -B "$build" -G Ninja "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-$arch.cmake" \
    -DCMAKE_FIND_ROOT_PATH="$libpq/$arch;$pugixml/$arch" \
    -DDBGAUGE_WERROR=ON -DDBGAUGE_TESTS=OFF -DDBGAUGE_BENCH=OFF -DDBGAUGE_TOOLS=OFF >/dev/null
  target_args=()
  for target in $targets; do target_args+=(--target "$target"); done
  nice -n 15 cmake --build "$build" -j "${DBGAUGE_JOBS:-$(nproc)}" "${target_args[@]}"
  rm -rf "${out:?}/$arch" && mkdir -p "$out/$arch/bin" "$out/$arch/include" "$out/$arch/tests"
  for file in "$build"/stage/bin/*.dll "$build"/stage/lib/*.dll "$build"/stage/bin/pingdb.exe; do
    [ -f "$file" ] && copy_with_dlls "$file" "$out/$arch/bin" "$arch"
  done
  for file in "$build"/stage/bin/sampling_host.exe "$build"/stage/bin/abi_suite.exe \
              "$build"/stage/bin/exception_host.exe \
              "$out/$arch"/bin/pingdb.exe "$out/$arch"/bin/oci*.dll; do
    [ -f "$file" ] && copy_with_dlls "$file" "$out/$arch/tests" "$arch"
  done
  cp -r "$build/stage/dat" "$out/$arch/dat"
  cp "$top/include/dbgauge.h" "$out/$arch/include/"
  for file in "$out/$arch"/bin/{dbgauge,oci,ociw32}.dll; do
    [ -f "$file" ] || continue
    case $file in
      # With the names of CPtBaseException that the build's module-definition file lists.
      */dbgauge.dll) check_exports "$file" "$arch" "${library_functions[@]}" \
                       $(grep -o '_Z[A-Za-z0-9_]*CPtBaseException[A-Za-z0-9_]*' "$build/dbgauge.def") ;;
      *) check_exports "$file" "$arch" "${client_exports[@]}" ;;
    esac
  done
  echo "windows: $arch installed in $out/$arch"
done
