#!/usr/bin/env bash
# Builds the application and starts it. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZX_TESTS=none -DZX_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
if [ -x build/release/zolvex ]; then
  exec build/release/zolvex "$@"
fi
echo "The window is not built yet: this builds the libraries only."
