#!/usr/bin/env bash
# Installs what is missing, builds the test configuration with AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
jobs=$(nproc)

# -O1 keeps sanitized tests quick without losing useful stack traces.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DKST_SANITIZE=address,undefined >/dev/null
cmake --build build-test -j "$jobs"

# The job system and the event hub are also checked under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKST_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$jobs" --target test_jobs test_events
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} build-tsan/tests/jobs/test_jobs
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} build-tsan/tests/events/test_events

# Short bounded fuzzing of the data readers (JSON, data pack, save files,
# preferences); libFuzzer needs clang. New inputs go to a scratch folder, not
# into the seed corpora.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKST_BUILD_FUZZ=ON -DKST_BUILD_TESTS=OFF \
  -DKST_SANITIZE=address,undefined -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
fuzzers=(json_reader pack_mount save_load prefs_reader)
cmake --build build-fuzz -j "$jobs" --target "${fuzzers[@]/#/fuzz_}"
for f in "${fuzzers[@]}"; do
  scratch=$(mktemp -d)
  if ! "build-fuzz/fuzz/$f/fuzz_$f" -runs=20000 -max_total_time=30 "$scratch" "fuzz/$f/corpus" >"$scratch.log" 2>&1; then
    cat "$scratch.log"
    exit 1
  fi
  rm -rf "$scratch" "$scratch.log"
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp}
# The whole suite runs against one virtual X display; tests that only need
# logic use SDL's dummy drivers. This runs last so its summary closes the output.
xvfb-run -a -s "-screen 0 1280x720x24" \
  ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 300
