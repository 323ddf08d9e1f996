#!/usr/bin/env bash
# Fuzz campaign (not part of ./test): builds every fuzz target with clang, libFuzzer and the
# sanitizers (AddressSanitizer, UndefinedBehaviorSanitizer; the raw and DNG libraries carry the
# coverage instrumentation) in build-fuzz, then runs each target for SECONDS seconds, JOBS targets
# at a time under nice, starting from its seeds (and, for the whole-file targets, the
# reproducers). The corpus grows in build-fuzz/corpus/<target>; findings (crash-*, timeout-*,
# oom-*, leak-*) land in build-fuzz/findings/<target>/; the logs in build-fuzz/logs/. Prints each
# target's final coverage and the findings.
#
#   scripts/fuzz.sh [SECONDS (600)] [JOBS (4)] [target...]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
seconds="${1:-600}"
jobs="${2:-4}"
shift 2 2>/dev/null || shift $#
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  targets=(open_unpack_fuzz tiff_directory_fuzz raf_container_fuzz ljpeg_decoder_fuzz
           uncompressed_fuzz cr2_slices_fuzz fuji_compressed_fuzz nikon_huffman_fuzz
           pentax_huffman_fuzz sony_arw2_fuzz sony_ljpeg_tile_fuzz dng_info_parse_fuzz
           source_reader_fuzz)
fi

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVANE_CORE_ONLY=ON \
    -DORVANE_LIBFUZZER=ON -DORVANE_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1" >/dev/null || exit 1
fi
nice -n 10 cmake --build "$build" -j "$jobs" --target "${targets[@]}" >"$build/fuzz-build.log" 2>&1 \
  || { tail -n 50 "$build/fuzz-build.log"; exit 1; }

seedsOf() {
  case "$1" in
    dng_info_parse_fuzz) echo "$root/tests/dng/fuzz/seeds/$1" ;;
    open_unpack_fuzz|tiff_directory_fuzz)
      echo "$root/tests/raw/fuzz/seeds/$1 $root/tests/raw/fuzz/reproducers" ;;
    *) echo "$root/tests/raw/fuzz/seeds/$1" ;;
  esac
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
printf '%-24s %s\n' target "final coverage (libFuzzer cov / ft / corpus)"
for target in "${targets[@]}"; do
  line="$(grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED)' "$build/logs/$target.log" | tail -n 1)"
  printf '%-24s %s\n' "$target" "$(echo "$line" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*')"
done
echo
findings="$(find "$build/findings" -type f | sort)"
if [[ -n "$findings" ]]; then
  echo "findings:"
  echo "$findings"
  exit 1
fi
echo "no findings"
