#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang, into build-fuzz/) and runs each of them for
# SECONDS (default 60), two at a time, starting from the committed corpus in fuzz/corpus/<target>.
# What a run learns goes to build-fuzz/corpus/<target>, so the committed corpus only changes by
# hand. Crashes, leaks and hangs are kept as files in fuzz/crashes/<target>/ (outside git).
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      targets: scene package scenario settings stream salvage
#
# FUZZ_KEEP_GOING=1 runs in libFuzzer's fork mode and goes on past crashes (each still kept);
# FUZZ_ARGS adds options for every run (e.g. "-max_len=4096").
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scene package scenario settings stream salvage)

"$(dirname "$0")/setup.sh"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j4

run_target() {
  local t=$1
  local work=build-fuzz/corpus/$t crashes=fuzz/crashes/$t
  mkdir -p "$work" "$crashes"
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$crashes/")
  [ -f "fuzz/$t.dict" ] && args+=(-dict="fuzz/$t.dict")
  [ "${FUZZ_KEEP_GOING:-0}" = 1 ] && args+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  # shellcheck disable=SC2206
  args+=(${FUZZ_ARGS:-})
  echo "fuzz: $t for ${seconds}s (log build-fuzz/fuzz-$t.log)"
  local rc=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/fuzz/fuzz_$t" "${args[@]}" "$work" "fuzz/corpus/$t" >"build-fuzz/fuzz-$t.log" 2>&1 || rc=$?
  local found
  found=$(find "$crashes" -type f | wc -l)
  echo "fuzz: $t finished (exit $rc, $found files in $crashes)"
  [ "$rc" = 0 ] && [ "$found" = 0 ]
}

status=0
pids=()
for t in "${targets[@]}"; do
  run_target "$t" &
  pids+=($!)
  # At most two fuzzers at once, so that other work on the machine goes on.
  if [ ${#pids[@]} -eq 2 ]; then
    for p in "${pids[@]}"; do wait "$p" || status=1; done
    pids=()
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
