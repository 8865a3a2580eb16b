#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang under ASan and UBSan in their own
# build folder and runs each one for a set time, seeded from the shared
# fixtures (read in place), the test data and the program's own resources.
#
#   FUZZ_SECONDS   time per target (default 180)
#   FUZZ_WORKERS   parallel processes per target (default 1; the RTF targets
#                  get FUZZ_RTF_WORKERS, default twice as many)
#   FUZZ_TARGETS   space-separated target names (default: all, e.g. "rtf_fuzz")
#   FUZZ_BUILD     build folder (default build-fuzz)
#   FUZZ_MERGE     1: after the runs, merge what each target reached into its
#                  kept corpus fuzz/corpus/<target> (the fewest inputs that
#                  reach every edge reached; commit it)
#   FUZZ_RESEED    1: start from the seed files even where a kept corpus exists
#   ASAN_OPTIONS   default malloc_context_size=2: AddressSanitizer keeps of
#                  each allocation only the allocating call, not thirty frames
#                  (frames read past Qt's code, built without frame pointers,
#                  are stray words that make nearly every stack new: storing
#                  them grew to take 45% of the RTF targets' time); the stacks
#                  of an input that breaks a target are then taken again in full
#   FUZZ_TAG       a name for this run's logs and findings, so that a second
#                  run of a target can go on beside the first (they share
#                  the corpus folder). Merge only once no other run of the
#                  target goes on: a run deletes inputs it shortens, and a
#                  merge that meets a deleted input tries again forever.
#
# Every run starts from the kept corpus fuzz/corpus/<target> (read only), or
# from the seeds where a target has none. Corpora grow in
# $FUZZ_BUILD/corpus/<target>; an input that breaks a target is kept in
# $FUZZ_BUILD/findings/ and the script exits non-zero. Inputs are capped at a
# size per target (max_len_for) that reaches the readers' code: larger ones
# mostly cost time.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-180}
FUZZ_WORKERS=${FUZZ_WORKERS:-1}
FUZZ_RTF_WORKERS=${FUZZ_RTF_WORKERS:-$((FUZZ_WORKERS * 2))}
JOBS=${JOBS:-6}
SHARED=${QUIVER_SHARED_FIXTURES:-$ROOT/../shared/fixtures}
CLANG_VERSION=${CLANG_VERSION:-14}

if [ ! -f "$FUZZ_BUILD/build.ninja" ]; then
  launcher=()
  command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  CC=clang-$CLANG_VERSION CXX=clang++-$CLANG_VERSION cmake -S . -B "$FUZZ_BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIVER_FUZZ=ON "${launcher[@]}"
fi
cmake --build "$FUZZ_BUILD" -j "$JOBS" --target fuzz_targets

B=$(cd "$FUZZ_BUILD" && pwd)
SEEDS=$B/seeds
rm -rf "$SEEDS"
mkdir -p "$SEEDS" "$B/corpus" "$B/findings"

# A multi-file seed: the first file, then "--- <name>" and each further file.
pack() { # out first [files...]
  local out=$1 first=$2; shift 2
  cat "$first" > "$out"
  local f
  for f in "$@"; do
    printf '\n--- %s\n' "$(basename "$f")" >> "$out"
    cat "$f" >> "$out"
  done
}

# Seeds derived from the shared fixtures and the built resources.
mkdir -p "$SEEDS"/{rtf,rtfd,png,tiff,theme,inflate,windowstate}
if [ -d "$SHARED/rtfd" ]; then
  for pkg in "$SHARED"/rtfd/*.rtfd; do
    [ -f "$pkg/TXT.rtf" ] || continue
    name=$(basename "$pkg" .rtfd)
    cp "$pkg/TXT.rtf" "$SEEDS/rtf/$name.rtf"
    attachments=()
    while IFS= read -r -d '' f; do
      case "$f" in
        *.png|*.PNG) cp "$f" "$SEEDS/png/$name-$(basename "$f")" ;;
        *.tiff|*.tif|*.TIFF) cp "$f" "$SEEDS/tiff/$name-$(basename "$f")" ;;
      esac
      [ "$(basename "$f")" = TXT.rtf ] && continue
      [ "$(stat -c %s "$f")" -le 300000 ] && attachments+=("$f")
    done < <(find "$pkg" -maxdepth 1 -type f -print0)
    pack "$SEEDS/rtfd/$name" "$pkg/TXT.rtf" "${attachments[@]}"
  done
fi
cp resources/images/*.png "$SEEDS/png/"
for bundle in "$B"/share/quiver/*.bundle; do
  name=$(basename "$bundle" .bundle)
  plist=$(find "$bundle" -maxdepth 1 -name '*.plist' | head -1)
  [ -n "$plist" ] || continue
  # One seed per character picture set keeps the seeds small.
  for svg in "$bundle"/*.svg; do
    [ -f "$svg" ] || continue
    base=$(basename "$svg" .svg)
    extras=("$svg")
    for f in "$bundle/${base}"_*; do [ -f "$f" ] && extras+=("$f"); done
    pack "$SEEDS/theme/$name-$base" "$plist" "${extras[@]}"
  done
  pack "$SEEDS/theme/$name-list" "$plist"
  find "$bundle" -maxdepth 1 \( -name '*.svg' -o -name '*.png' \) -size -64k -exec cp {} "$SEEDS/inflate/" \;
done
# Window-state records as the test data holds them.
grep -rhoE '"\{\\"[^;]*\}"' tests | sed -e 's/^"//' -e 's/"$//' -e 's/\\"/"/g' | sort -u |
  awk -v dir="$SEEDS/windowstate" '{ print > (dir "/" NR ".json") }'
printf '%s' '{"anchor":3,"windowWidth":260,"windowHeight":347,"detached":false,"expanded":true,"vertical":true,"headerPositionX":-12.5,"headerPositionY":640,"locationX":1,"locationY":.4375,"bookmarkData":"Ym9va21hcms=","sortKey":"name","folderStackType":1,"ascending":false,"screenIndex":1,"themeKey":"Pins","themeID":"PIN1"}' > "$SEEDS/windowstate/record.json"
printf '%s' '{"headerOrigin":"{10, 20}","windowSize":"{300, 400}","location":"{0, 0.5}","anchor":2}' > "$SEEDS/windowstate/old.json"

# The seed folders of a target (those that exist).
seeds_for() {
  local dirs=()
  case $1 in
    rtf_fuzz|rtf_roundtrip_fuzz) dirs=("$SHARED/rtf" "$SHARED/rtf-other" "$ROOT/tests/fixtures/rtf" "$SEEDS/rtf") ;;
    rtfd_fuzz|rtfd_roundtrip_fuzz) dirs=("$SEEDS/rtfd") ;;
    window_state_fuzz) dirs=("$SHARED/json" "$SEEDS/windowstate") ;;
    plist_fuzz) dirs=("$SHARED/plist" "$SHARED/strings" "$ROOT/resources/themes-src") ;;
    strings_fuzz) dirs=("$SHARED/strings" "$ROOT/resources/en.lproj" "$ROOT/resources/VeskResources.bundle") ;;
    svg_colors_fuzz|svg_render_fuzz) dirs=("$ROOT/resources/images" "$ROOT/resources/themes-src" "$ROOT/tests/fixtures/themedata") ;;
    inflate_fuzz) dirs=("$SEEDS/inflate") ;;
    image_png_fuzz) dirs=("$SEEDS/png") ;;
    image_tiff_fuzz) dirs=("$SEEDS/tiff") ;;
    theme_collection_fuzz) dirs=("$SEEDS/theme") ;;
    keyed_archive_fuzz) dirs=("$ROOT/tests/fixtures/archives") ;;
  esac
  local d
  for d in "${dirs[@]}"; do [ -d "$d" ] && echo "$d"; done
  return 0
}

dict_for() {
  case $1 in
    rtf_fuzz|rtfd_fuzz|rtf_roundtrip_fuzz|rtfd_roundtrip_fuzz) echo "$ROOT/fuzz/rtf.dict" ;;
    svg_colors_fuzz|svg_render_fuzz) echo "$ROOT/fuzz/svg.dict" ;;
    window_state_fuzz) echo "$ROOT/fuzz/window_state.dict" ;;
  esac
}

# The largest input of a target (0: libFuzzer's choice from the corpus).
max_len_for() {
  case $1 in
    rtf_fuzz|rtf_roundtrip_fuzz) echo 8192 ;;
    rtfd_fuzz|rtfd_roundtrip_fuzz) echo 16384 ;;
    theme_collection_fuzz) echo 16384 ;;
    *) echo 0 ;;
  esac
}

targets=${FUZZ_TARGETS:-$(cd "$B/fuzz" && ls -1 *_fuzz 2>/dev/null | sort)}
[ -d "$SHARED" ] || echo "fuzz: $SHARED is absent; seeding from the project's own files only"
# LeakSanitizer's stop-the-world tracer sometimes dies at a worker's exit on
# some kernels ("Tracer caught signal 11"), and libFuzzer then keeps whatever
# input was last run. Such a run counts as a finding only when a kept input
# still fails when run alone.
leak_checker_failed() { # target log-prefix
  local t=$1 prefix=$2 input
  grep -q 'LeakSanitizer has encountered a fatal error' "$prefix.log" || return 1
  grep -qE 'ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:' "$prefix.log" && return 1
  for input in "$prefix"-*; do
    [ -f "$input" ] || continue
    case $input in *.log) continue ;; esac
    (cd "$B" && "$B/fuzz/$t" "$input" > /dev/null 2>&1) || return 1
  done
  rm -f "$prefix"-crash-* "$prefix"-leak-*
  return 0
}

# The allocating call names the library for the leak suppressions
# (FuzzSupport.cpp); an error's own stack is always whole.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=2}

# Runs each kept input that broke the target again with whole allocation
# stacks, into its log.
full_stacks() { # target log-prefix
  local input
  for input in "$2"-*; do
    [ -f "$input" ] || continue
    case $input in *.log) continue ;; esac
    echo "=== $input again, with whole allocation stacks" >> "$2.log"
    (cd "$B" && ASAN_OPTIONS=malloc_context_size=30 "$B/fuzz/$1" "$input" >> "$2.log" 2>&1) || true
  done
}

failed=()
for t in $targets; do
  corpus=$B/corpus/$t
  log=$B/findings/$t${FUZZ_TAG:+-$FUZZ_TAG}
  mkdir -p "$corpus"
  args=(-max_total_time="$FUZZ_SECONDS" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1
        -artifact_prefix="$log-")
  # A fixed FUZZ_SEED makes a short run repeat the same inputs (CI's smoke run).
  [ -n "${FUZZ_SEED:-}" ] && args+=(-seed="$FUZZ_SEED")
  dict=$(dict_for "$t")
  [ -n "$dict" ] && args+=(-dict="$dict")
  workers=$FUZZ_WORKERS
  case $t in rtf_fuzz|rtfd_fuzz|rtf_roundtrip_fuzz|rtfd_roundtrip_fuzz) workers=$FUZZ_RTF_WORKERS ;; esac
  [ "$workers" -gt 1 ] && args+=(-fork="$workers")
  max_len=$(max_len_for "$t")
  [ "$max_len" -gt 0 ] && args+=(-max_len="$max_len")
  kept=$ROOT/fuzz/corpus/$t
  seed_dirs=()
  [ -d "$kept" ] && seed_dirs+=("$kept")
  if [ ! -d "$kept" ] || [ "${FUZZ_RESEED:-0}" = 1 ]; then
    mapfile -t -O "${#seed_dirs[@]}" seed_dirs < <(seeds_for "$t")
  fi
  echo "=== $t: ${FUZZ_SECONDS}s, $workers worker(s)"
  if ! (cd "$B" && "$B/fuzz/$t" "${args[@]}" "$corpus" "${seed_dirs[@]}" > "$log.log" 2>&1); then
    if leak_checker_failed "$t" "$log"; then
      echo "fuzz: $t: the leak checker itself failed (\"Tracer caught signal\") and every kept input passes when run alone; not a finding"
    else
      failed+=("$t")
      full_stacks "$t" "$log"
      tail -n 40 "$log.log"
    fi
  fi
  grep -E '^#[0-9]+' "$log.log" | tail -n 1 || true
  if [ "${FUZZ_MERGE:-0}" = 1 ]; then
    # The kept corpus becomes the smallest set of inputs that covers all that
    # it and this run reached.
    merged=$B/merged/$t${FUZZ_TAG:+-$FUZZ_TAG}
    rm -rf "$merged"
    mkdir -p "$merged" "$kept"
    # Edges alone decide what is kept (hit counts would keep thousands of
    # near copies): the corpus stays small and reaches as far.
    margs=(-merge=1 -use_counters=0 -timeout=60 -rss_limit_mb=4096)
    [ "$max_len" -gt 0 ] && margs+=(-max_len="$max_len")
    if (cd "$B" && "$B/fuzz/$t" "${margs[@]}" "$merged" "$kept" "$corpus" > "$log-merge.log" 2>&1); then
      rm -rf "$kept" && mv "$merged" "$kept"
      echo "fuzz: $t: kept corpus of $(ls "$kept" | wc -l) inputs, $(du -sk "$kept" | cut -f1) KiB"
    else
      echo "fuzz: $t: merging failed (see $log-merge.log); the kept corpus is unchanged"
    fi
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]} (inputs in $B/findings)"
  exit 1
fi
echo "fuzz: no findings"
