#!/usr/bin/env bash
# Installs what is missing, builds the test configuration with AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
# Each stage prints how long the run has taken so far, to keep CI's budget in view.
stage() { echo "== $1 (at ${SECONDS} s)"; }
stage "setup"
./tools/setup.sh --test --windows
# core/, world/ and assets/ include nothing of the layers above them; render/
# reaches up only as tools/check_layers.py lists.
stage "layers"
python3 tools/check_layers.py
jobs=$(nproc)
# Compilations are cached between runs; set in the environment, the launcher
# reaches every build below when it is first configured. Paths below this
# checkout are hashed relative to it, and the build folder's own path not at
# all, so a fresh clone in another folder (as CI makes) reuses what earlier
# runs compiled; the suites' precompiled GoogleTest headers are cacheable too.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi

# -O1 keeps sanitized tests quick; line tables (-g1) are all the sanitizers'
# stack traces need, and much cheaper to emit than full debug information.
# Each suite's files compile in batches (KST_UNITY_TESTS): the test code is
# most of what these builds compile, and batching parses its headers once.
stage "sanitizer build"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DKST_SANITIZE=address,undefined \
  -DKST_UNITY_TESTS=ON >/dev/null
cmake --build build-test -j "$jobs"

# The same suite on an optimised build without sanitizers: a test that leans on
# undefined behaviour, which the optimiser may remove or reorder, fails there.
# No debug information: it would take a third of this build's time. A new
# compiler warning fails this build (here only: play.sh on a newer compiler
# must not stop at a warning this one never gave).
stage "optimised build"
cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DKST_WERROR=ON -DKST_UNITY_TESTS=ON >/dev/null
cmake --build build-rel -j "$jobs"

# No engine library exports a third-party symbol: the font module compiles the
# stb font parser and rectangle packer with internal linkage, so a program that
# also links Debian's libstb (or a library built on it) gets that copy, not
# ours. C++ names (_Z...) may mention stb types in their parameters; only C
# names count.
stage "exported symbols"
stb_exports=$(find build-rel -name 'libkst_*.a' -not -path 'build-rel/tests/*' -print0 |
  xargs -0 -r nm -g --defined-only 2>/dev/null |
  awk 'NF >= 3 && $3 !~ /^_Z/ && $3 ~ /(^|_)stb(tt|rp)_/ {print $3}' | sort -u)
if [ -n "$stb_exports" ]; then
  echo "Engine libraries define global stb symbols ($(echo "$stb_exports" | wc -l)), e.g.:"
  printf "%s\n" "$stb_exports" | sed -n 1,5p
  exit 1
fi

# The job system, the event hub, the render lists with the point-list store,
# the sprite physics-shape cache's peeks from job workers, the HTTP worker,
# view preparation's gather, pack and sort jobs, concurrent text layouts and
# the physics' colour-by-colour solve on two threads and feedback play
# requests from several threads are also checked under ThreadSanitizer (the
# 32 MiB replies only in the main run: slow here, no new threading).
tsan_tests=(jobs/test_jobs events/test_events render_threads/test_render_threads
            sprite_shape_cache/test_sprite_shape_cache http/test_http
            render_view/test_render_view render_text_threads/test_render_text_threads audio/test_audio
            navquery_threads/test_navquery_threads tween_threads/test_tween_threads
            lighting_threads/test_lighting_threads sprite_shapes_threads/test_sprite_shapes_threads
            physics2d_threads/test_physics2d_threads physics2d_solve_threads/test_physics2d_solve_threads
            physics2d_query_threads/test_physics2d_query_threads
            particles/test_particles feedback_threads/test_feedback_threads)
stage "thread sanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" \
  -DKST_SANITIZE=thread -DKST_UNITY_TESTS=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target "${tsan_tests[@]#*/}"
for t in "${tsan_tests[@]}"; do
  TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:suppressions=$PWD/tools/tsan.supp} timeout 600 \
    "build-tsan/tests/$t" --gtest_filter=-*32MiB*
done

# Short bounded fuzzing of every reader that takes outside input (the list
# below); libFuzzer needs clang. New inputs go to a scratch folder, not into
# the seed corpora.
stage "fuzzing"
# -O1 with line tables (asserts off, as before): the usual level for fuzzing,
# and much quicker to compile than the default optimised build with full debug
# information.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKST_BUILD_FUZZ=ON -DKST_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-g1 -O1 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-g1 -O1 -DNDEBUG" \
  -DKST_SANITIZE=address,undefined >/dev/null
fuzzers=(json_reader/fuzz_json_reader pack_mount/fuzz_pack_mount save_load/fuzz_save_load
         prefs_reader/fuzz_prefs_reader assets/fuzz_meta_reader assets/fuzz_text_defines
         assets/fuzz_psd_importer scene/fuzz_scene_text rules_program/fuzz_rules_program
         render_settings/fuzz_graphics_settings line_points/fuzz_line_points_text
         sprites/fuzz_atlas_reader sprites/fuzz_library_file sprites/fuzz_library_entries
         sprites/fuzz_outline_decompose
         http_address/fuzz_http_address http_request_header/fuzz_http_request_header
         http_reply_headers/fuzz_http_reply_headers
         shaders/fuzz_shader_language materials/fuzz_material_file
         tile_file/fuzz_tile_file tilemap_cells/fuzz_tilemap_cells
         online/fuzz_online_replies online/fuzz_online_dates online/fuzz_online_token_file
         fonts/fuzz_font_tables fonts/fuzz_text_layout
         tilemap_edit/fuzz_tilemap_edit
         physics2d/fuzz_physics_settings physics2d/fuzz_physics_material
         physics2d/fuzz_polygon_union physics2d/fuzz_composite_sources physics2d/fuzz_physics_queries
         online/fuzz_online_watch online/fuzz_online_save_data kestrune_yerel/fuzz_yerel_requests
         karo_harita/fuzz_karo_harita
         table_remote/fuzz_table_json table_remote/fuzz_view_check table_remote/fuzz_match_answer
         table_remote/fuzz_site_match table_remote/fuzz_site_move
         text_insert/fuzz_text_insert dropdown_options/fuzz_dropdown_options
         animation/fuzz_clip_text animation/fuzz_controller_text animation/fuzz_controller_edit
         animation/fuzz_mask_text
         navigation/fuzz_navmesh_data navigation/fuzz_navigation_settings navigation/fuzz_navbuild_tile
         navigation/fuzz_navbuild_rasterize audio/fuzz_audio_clip audio/fuzz_audio_settings
         timeline/fuzz_timeline_text timeline/fuzz_feedback_text animation/fuzz_animator_step sprites/fuzz_shape_profile
         post/fuzz_volume_profile particles/fuzz_particle_fields particles/fuzz_particle_draw
         particles/fuzz_particle_interact)
cmake --build build-fuzz -j "$jobs" --target "${fuzzers[@]#*/}"
# Each fuzzer gets a core; they run side by side, as many at once as there
# are. The runs share about two minutes of the machine: each fuzzer's time
# limit is that budget over the fuzzers per core, between 3 and 10 seconds.
fuzz_seconds=$(( 120 * jobs / ${#fuzzers[@]} ))
fuzz_seconds=$(( fuzz_seconds < 3 ? 3 : fuzz_seconds > 10 ? 10 : fuzz_seconds ))
export fuzz_seconds
fuzz_one() {
  local f=$1 scratch corpus
  scratch=$(mktemp -d)
  # A folder of several fuzzers keeps one seed corpus per fuzzer.
  corpus="fuzz/$(dirname "$f")/corpus"
  [ -d "$corpus/$(basename "$f")" ] && corpus="$corpus/$(basename "$f")"
  [ -d "$corpus" ] || corpus=""
  if ! "build-fuzz/fuzz/$f" -runs=20000 -max_total_time="$fuzz_seconds" "$scratch" $corpus >"$scratch.log" 2>&1; then
    echo "Fuzz target $f failed:"
    cat "$scratch.log"
    rm -rf "$scratch" "$scratch.log"
    return 1
  fi
  rm -rf "$scratch" "$scratch.log"
}
export -f fuzz_one
printf '%s\n' "${fuzzers[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {}

# Direct3D 11 and 12: cross-built with MinGW-w64 and run under Wine on a
# virtual display, once per back end. The Wine prefix is made once in the
# build folder (about 30 s), without Mono and Gecko.
stage "Direct3D under Wine"
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-win -j "$jobs"
(
  export WINEPREFIX="$PWD/build-win/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  xvfb-run -a -s "-screen 0 1280x720x24 -noreset" sh -c '
    [ -f "$WINEPREFIX/system.reg" ] || { wineboot -i && wineserver -w; } >/dev/null 2>&1
    ctest --test-dir build-win --output-on-failure --timeout 600; status=$?
    wineserver -k; exit $status'
)

stage "test suites"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp}
# The whole suite runs against one virtual X display; tests that only need
# logic use SDL's dummy drivers. -noreset keeps the server from resetting when
# its last client leaves, which would refuse the next test's connection.
# The optimised build runs first; the sanitizer run comes last so its summary
# closes the output, and a failure of either fails the script.
status=0
xvfb-run -a -s "-screen 0 1280x720x24 -noreset" bash -c '
  ctest --test-dir build-rel --output-on-failure -j "$1" --timeout 300; rel=$?
  ctest --test-dir build-test --output-on-failure -j "$1" --timeout 300 && exit $rel' _ "$jobs" || status=$?
stage "done"
exit "$status"
