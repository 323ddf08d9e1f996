#!/usr/bin/env bash
# Fuzz campaign (not part of ./test): builds every fuzz target with clang, libFuzzer and the
# sanitizers (AddressSanitizer, UndefinedBehaviorSanitizer; the raw, DNG and engine libraries carry
# the coverage instrumentation) in build-fuzz, then runs each target for SECONDS seconds, JOBS
# targets at a time under nice, starting from its seeds (and, for the whole-file targets, the
# reproducers). Without target names it runs every fuzz target the build defines: the configure
# step lists them with their seed folders in build-fuzz/fuzz_targets.txt. The corpus grows in
# build-fuzz/corpus/<target>; findings (crash-*, timeout-*, oom-*, leak-*) land in
# build-fuzz/findings/<target>/; the logs in build-fuzz/logs/. Prints each target's executions and
# final coverage, and the findings.
#
#   scripts/fuzz.sh [SECONDS (600)] [JOBS (4)] [target...]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
seconds="${1:-600}"
jobs="${2:-4}"
shift 2 2>/dev/null || shift $#
targets=("$@")

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVANE_CORE_ONLY=ON \
    -DORVANE_WITH_ENGINE=ON -DORVANE_LIBFUZZER=ON -DORVANE_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1" >/dev/null || exit 1
else
  # Also a build folder configured before the engine joined the fuzz build.
  cmake -B "$build" -DORVANE_WITH_ENGINE=ON >/dev/null || exit 1
fi
if [[ ${#targets[@]} -eq 0 ]]; then
  mapfile -t targets < <(cut -d' ' -f1 "$build/fuzz_targets.txt")
fi
nice -n 10 cmake --build "$build" -j "$jobs" --target "${targets[@]}" >"$build/fuzz-build.log" 2>&1 \
  || { tail -n 50 "$build/fuzz-build.log"; exit 1; }

# The seed folders of a target, as its line in fuzz_targets.txt names them.
seedsOf() {
  grep -E "^$1( |\$)" "$build/fuzz_targets.txt" | cut -s -d' ' -f2-
}

runOne() {
  local target="$1"
  local exe
  exe="$(find "$build/tests" -name "$target" -type f -perm -u+x | head -n 1)"
  mkdir -p "$build/corpus/$target" "$build/findings/$target" "$build/logs"
  # shellcheck disable=SC2046
  nice -n 10 "$exe" "$build/corpus/$target" $(seedsOf "$target") \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target/" >"$build/logs/$target.log" 2>&1
  echo "$target: exit $?"
}

running=0
for target in "${targets[@]}"; do
  runOne "$target" &
  running=$((running + 1))
  if [[ $running -ge $jobs ]]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

echo
printf '%-24s %12s  %s\n' target executions "final coverage (libFuzzer cov / ft / corpus)"
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  line="$(grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -n 1)"
  runs="$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$')"
  printf '%-24s %12s  %s\n' "$target" "${runs:-?}" \
    "$(echo "$line" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*')"
done
echo
findings="$(find "$build/findings" -type f | sort)"
if [[ -n "$findings" ]]; then
  echo "findings:"
  echo "$findings"
  exit 1
fi
echo "no findings"
