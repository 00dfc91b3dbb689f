#!/usr/bin/env bash
# bench/compare-vs-peers.sh [--runs N] [--tree DIR]
#
# Times Tarnfox's comparisons side by side with the programs a user would pick instead:
#   tarnfox --compare-files A B      vs  cmp -s A B       (two identical 2 GiB files)
#   tarnfox --compare-folders D COPY vs  diff -rq D COPY  (the "dups" tree and a copy of it,
#                                                          comparison cache emptied before each run)
#   the same with every pair in the comparison cache, against the run without it.
# Runs are interleaved so that the machine's drift hits both; what counts is the median of the
# pairwise wall-time ratios. The 2 GiB files and the copy of the tree are made in a scratch folder
# under $TMPDIR (or /tmp) and deleted at the end.
#
# The tree defaults to $TARNFOX_BENCH_DUPS, else /tmp/tarnfox-bench/dups; it is made with
# ../shared/bench/make-tree.py unless DIR.manifest.json is already there.
set -euo pipefail

runs=5
tree=${TARNFOX_BENCH_DUPS:-/tmp/tarnfox-bench/dups}
usage() { sed -n '2,15s/^# \{0,1\}//p' "$0"; }

root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel 2>/dev/null || (cd "$(dirname "$0")/.." && pwd))
cd "$root"
source bench/side-by-side.sh
bench_options "$@"

# --- packages and build ---------------------------------------------------------------------
source tools/bootstrap.sh
tarnfox_install_packages diffutils time python3
bench_build tarnfox

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnfox-compare-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A copy of the program keeps its settings folder, and so its comparison cache, in $work/bin.
mkdir "$work/bin"
cp build/tarnfox "$work/bin/tarnfox"
tarnfox=$work/bin/tarnfox
clear_cache() { rm -f "$work"/bin/compare_T_*.ini; }

# --- data -----------------------------------------------------------------------------------
bench_make_dups_tree
echo "Copying the tree and making two identical 2 GiB files in $work..." >&2
cp -a "$tree" "$work/copy"
head -c 2G /dev/urandom >"$work/a"
cp "$work/a" "$work/b"

# --- measuring ------------------------------------------------------------------------------
# measure LABEL CMD...: runs CMD once with output discarded; sets WALL (s). Exit 0 required.
measure() {
  local label=$1; shift
  local start end
  start=$EPOCHREALTIME
  if ! "$@" >/dev/null 2>"$work/err"; then
    echo "compare-vs-peers: $label failed: $*" >&2
    sed 's/^/  /' "$work/err" >&2
    exit 1
  fi
  end=$EPOCHREALTIME
  WALL=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END {
  if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
fmt() { awk -v x="$1" -v d="${2:-2}" 'BEGIN { printf "%.*f", d, x }'; }

# pair NAME FIRST SECOND: RUNS interleaved runs of the functions FIRST and SECOND (each sets
# WALL); prints the medians and sets R_MED, the median of the pairwise ratios FIRST / SECOND.
pair() {
  local name=$1 first=$2 second=$3
  local a_walls="" b_walls="" ratios="" i a
  for ((i = 1; i <= runs; i++)); do
    "$first"; a=$WALL; a_walls+=" $WALL"
    "$second"; b_walls+=" $WALL"
    ratios+=" $(ratio "$a" "$WALL")"
    [ -t 2 ] && printf '\r\033[K  %s run %d/%d: %.2f s vs %.2f s' "$name" "$i" "$runs" "$a" "$WALL" >&2
  done
  [ -t 2 ] && printf '\r\033[K' >&2
  R_MED=$(median <<<"$ratios")
  printf '  %-44s %7.3f s vs %7.3f s  ratio %s×\n' "$name" "$(median <<<"$a_walls")" \
    "$(median <<<"$b_walls")" "$(fmt "$R_MED" 3)"
}

files_tarnfox() { measure "tarnfox --compare-files" "$tarnfox" --compare-files "$work/a" "$work/b"; }
files_cmp() { measure "cmp -s" cmp -s "$work/a" "$work/b"; }
folders_tarnfox() {
  clear_cache
  measure "tarnfox --compare-folders" "$tarnfox" --compare-folders "$tree" "$work/copy"
}
folders_cached() { measure "tarnfox --compare-folders (cached)" "$tarnfox" --compare-folders "$tree" "$work/copy"; }
folders_diff() { measure "diff -rq" diff -rq "$tree" "$work/copy"; }

echo "Warming the cache..." >&2
cmp -s "$work/a" "$work/b"
diff -rq "$tree" "$work/copy" >/dev/null

echo "Medians of $runs interleaved runs (first / second):"
pair "tarnfox --compare-files / cmp -s (2 GiB)" files_tarnfox files_cmp
r_files=$R_MED
pair "tarnfox --compare-folders / diff -rq (dups)" folders_tarnfox folders_diff
r_folders=$R_MED
folders_tarnfox  # every pair in the cache from here on
pair "cached run / uncached run (dups)" folders_cached folders_tarnfox
r_cached=$R_MED
count_lines() { cat "$1" 2>/dev/null | wc -l; }
echo "  lines in the cache: $(count_lines "$work/bin/compare_T_identical.ini") identical," \
  "$(count_lines "$work/bin/compare_T_loose.ini") loose"

verdict() { awk -v x="$1" -v t="$2" 'BEGIN { print (x <= t ? "ok" : "OVER") }'; }
echo
echo "== Summary ($runs interleaved runs, medians of pairwise ratios; target in brackets)"
printf '  compare-files vs cmp -s         %s×  [≤ 1.00]  %s\n' "$(fmt "$r_files")" "$(verdict "$r_files" 1.0)"
printf '  compare-folders vs diff -rq     %s×  [≤ 1.00]  %s\n' "$(fmt "$r_folders")" "$(verdict "$r_folders" 1.0)"
printf '  cached vs uncached folders      %s×  [≤ 0.10]  %s\n' "$(fmt "$r_cached" 3)" "$(verdict "$r_cached" 0.1)"
