# Shared by the bench/ scripts: their options, their build, the trees of ../shared/bench/, and
# timing helpers (runs taken in turn, medians of the pairwise ratios). Sourced, not executed,
# from the checkout's top folder. For the timing part the caller sets `work` (a scratch folder),
# `runs`, and before each `pair` `first_run` (a function that sets WALL and RSS) and `first_label`.

make_tree="$PWD/../shared/bench/make-tree.py"
jobs=${jobs:-${TARNFOX_BENCH_JOBS:-2}}

# bench_options ARGS...: --runs N and --tree DIR (also --runs=N, --tree=DIR) into `runs` and
# `tree`, whose defaults the caller sets, and -h (the caller's `usage`). A script with options of
# its own defines bench_extra_option ARGS...: it returns 0 having set BENCH_SHIFT to the number
# of arguments it took, or 1 for an option it does not know.
bench_options() {
  local name
  name=$(basename "$0" .sh)
  while [ $# -gt 0 ]; do
    case $1 in
      --runs) runs=${2:?--runs needs a number}; shift 2 ;;
      --runs=*) runs=${1#*=}; shift ;;
      --tree) tree=${2:?--tree needs a folder}; shift 2 ;;
      --tree=*) tree=${1#*=}; shift ;;
      -h|--help) usage; exit 0 ;;
      *)
        if declare -F bench_extra_option >/dev/null && bench_extra_option "$@"; then
          shift "$BENCH_SHIFT"
        else
          echo "$name: unknown argument: $1" >&2; usage >&2; exit 2
        fi ;;
    esac
  done
  [[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "$name: --runs wants a positive number" >&2; exit 2; }
  tree=${tree%/}
}

# bench_build TARGET...: configures build/ when it has no build files yet and builds the targets.
bench_build() {
  if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
  fi
  echo "Building $* (-j$jobs)..." >&2
  cmake --build build -j "$jobs" --target "$@" >/dev/null
}

# bench_make_tree DESCRIPTION MAKE-TREE-ARGS...: makes the tree `tree` unless its manifest is
# there; refuses a folder of that name without one.
bench_make_tree() {
  local description=$1; shift
  [ -f "$tree.manifest.json" ] && return 0
  if [ -e "$tree" ]; then
    echo "$(basename "$0" .sh): $tree exists but $tree.manifest.json does not; remove it or pick another --tree" >&2
    exit 1
  fi
  echo "Making the $description in $tree..." >&2
  mkdir -p "$(dirname "$tree")"
  python3 "$make_tree" "$tree" "$@" >&2
}

# The "dups" tree of ../shared/bench/README.md: 20,000 files, 2 GiB, 1,716 duplicate groups.
bench_make_dups_tree() {
  bench_make_tree "dups tree (2 GiB)" --files 20000 --dirs 1500 --max-depth 8 --seed 2 \
    --min-size 1024 --max-size 67108864 --total-bytes 2147483648 --alpha 0.5 \
    --dup-fraction 0.3 --near-fraction 0.05 --same-size-fraction 0.05
}

# measure LABEL CMD...: runs CMD once with output discarded; sets WALL (s) and RSS (KiB).
measure() {
  local label=$1; shift
  local start end
  start=$EPOCHREALTIME
  if ! /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>"$work/err"; then
    end=$EPOCHREALTIME
    echo "$(basename "$0"): $label failed: $*" >&2
    sed 's/^/  /' "$work/err" "$work/rss" >&2
    exit 1
  fi
  end=$EPOCHREALTIME
  WALL=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
  RSS=$(tail -n 1 "$work/rss")
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END {
  if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
fmt() { awk -v x="$1" -v d="${2:-2}" 'BEGIN { printf "%.*f", d, x }'; }
verdict() { awk -v x="$1" -v t="$2" 'BEGIN { print (x <= t ? "ok" : "OVER") }'; }

# pair NAME CMD...: RUNS interleaved runs of $first_run and CMD. Prints and sets A_MED, B_MED
# (median wall s), R_MED (median of the pairwise ratios), A_RSSES (the first's peak memories).
pair() {
  local name=$1; shift
  local a_walls="" b_walls="" ratios="" i a
  A_RSSES=""
  for ((i = 1; i <= runs; i++)); do
    "$first_run"
    a=$WALL
    a_walls+=" $WALL"
    A_RSSES+=" $RSS"
    measure "$name" "$@"
    b_walls+=" $WALL"
    ratios+=" $(ratio "$a" "$WALL")"
    [ -t 2 ] && printf '\r\033[K  %s run %d/%d: %.2f s vs %.2f s' "$name" "$i" "$runs" "$a" "$WALL" >&2
  done
  [ -t 2 ] && printf '\r\033[K' >&2
  A_MED=$(median <<<"$a_walls")
  B_MED=$(median <<<"$b_walls")
  R_MED=$(median <<<"$ratios")
  printf '  %-32s %-13s %6.2f s  peer %6.2f s  ratio %s×\n' "$name" "$first_label" "$A_MED" \
    "$B_MED" "$(fmt "$R_MED")"
}
