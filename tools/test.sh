#!/usr/bin/env bash
# Builds everything and runs every test: the full suite with warnings as errors, the unit tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a
# bounded time. Installs what it needs first. Fails when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

./tools/setup.sh

jobs=$(nproc)
fuzz_seconds=${ZX_FUZZ_SECONDS:-45}

echo "== build (warnings as errors)"
cmake -S . -B build/ci -G Ninja -DZX_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/ci -j "$jobs"

echo "== tests"
# Every test runs under a virtual display; the window tests need it, the rest ignore it.
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir build/ci --output-on-failure -j "$jobs" --timeout 600

echo "== Debian package"
(cd build/ci && cpack -G DEB >/dev/null)
deb=$(ls build/ci/zolvex_*.deb)
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends):'
dpkg-deb --info "$deb" | grep -q '^ Depends:.*ffmpeg.*libavcodec' || { echo "package lacks dependencies"; exit 1; }

echo "== sanitizer build of the unit tests"
cmake -S . -B build/asan -G Ninja -DZX_SANITIZE=ON -DZX_TESTS=unit -DZX_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -L unit --timeout 600

echo "== fuzz targets (${fuzz_seconds}s each)"
CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DZX_FUZZ=ON -DZX_TESTS=fuzz \
  -DZX_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ -s build/fuzz/fuzzers.txt ] && grep -q . build/fuzz/fuzzers.txt; then
  cmake --build build/fuzz -j "$jobs" --target zx_fuzzers
  while IFS='|' read -r name corpus; do
    [ -n "$name" ] || continue
    work=$(mktemp -d)
    seeds=()
    [ -n "$corpus" ] && [ -d "$root/$corpus" ] && seeds=("$root/$corpus")
    echo "-- $name"
    if ! (cd "$work" && "$root/build/fuzz/$name" -max_total_time="$fuzz_seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 "$work" "${seeds[@]}" 2>&1 | tail -n 12); then
      echo "fuzz target $name failed"
      exit 1
    fi
    rm -rf "$work"
  done < build/fuzz/fuzzers.txt
fi
echo "== all tests passed"
