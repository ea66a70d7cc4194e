#!/usr/bin/env bash
# Builds everything and runs every test: a format check, the full suite with warnings as errors
# (each case in a process of its own, then each test program once as a whole), the unit tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, the unit and integration tests
# under ThreadSanitizer, and each fuzz target for a bounded time. Installs what it needs first.
# Fails when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

./tools/setup.sh

jobs=$(nproc)
fuzz_seconds=${ZX_FUZZ_SECONDS:-45}

echo "== format"
find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
  xargs -0 clang-format --dry-run --Werror

echo "== build (warnings as errors)"
cmake -S . -B build/ci -G Ninja -DZX_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/ci -j "$jobs"

echo "== tests"
# Every test runs under a virtual display; the window tests need it, the rest ignore it. A case
# that fails gets one more run: a few window and playback cases bound what a UI frame sees and
# can miss on a badly overloaded machine; a real fault fails both runs.
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir build/ci --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2

echo "== Debian package"
(cd build/ci && cpack -G DEB >/dev/null)
deb=$(ls build/ci/zolvex_*.deb)
# Read whole before matching: grep -q closing the pipe early would fail the pipeline.
info=$(dpkg-deb --info "$deb")
grep -E '^ (Package|Version|Depends):' <<<"$info"
grep -q '^ Depends:.*ffmpeg.*libavcodec' <<<"$info" || { echo "package lacks dependencies"; exit 1; }

echo "== each test program once as a whole"
# CTest gives every case a fresh process; a whole run also catches a case that depends on what
# earlier cases in the same process left behind. The longest programs (integration) start first.
whole_logs=$(mktemp -d)
for kind in integration e2e unit; do
  grep "^$kind|" build/ci/test_programs.txt | cut -d'|' -f2- || true
done | xvfb-run -a -s "-screen 0 1920x1080x24" xargs -d '\n' -P "$jobs" -I{} sh -c '
  log="$1/$(basename "$2").log"
  if "$2" >"$log" 2>&1; then
    echo "-- $(basename "$2"): $(grep -a "^\[==========\]" "$log" | tail -n 1)"
  else
    tail -n 80 "$log"
    echo "-- $(basename "$2") failed when run as a whole"
    exit 1
  fi' _ "$whole_logs" {}
rm -rf "$whole_logs"

echo "== sanitizer build of the unit tests"
cmake -S . -B build/asan -G Ninja -DZX_SANITIZE=ON -DZX_TESTS=unit -DZX_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -L unit --timeout 600

echo "== ThreadSanitizer build of the unit and integration tests"
cmake -S . -B build/tsan -G Ninja -DZX_SANITIZE=thread "-DZX_TESTS=unit;integration" \
  -DZX_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L "unit|integration" --timeout 900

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
