#!/usr/bin/env bash
# Configures (once) and builds incrementally; prints the compiler's output only when the build fails.
#   scripts/build.sh BUILD_DIR [extra cmake -D options for the first configure...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
shift || true
jobs="$(nproc 2>/dev/null || echo 2)"
log="$build.log"

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$log" 2>&1 \
    || { cat "$log"; exit 1; }
fi
if ! cmake --build "$build" -j "$jobs" >"$log" 2>&1; then
  grep -v -E '^\[[0-9]+/[0-9]+\] ' "$log" | tail -n 200
  exit 1
fi
