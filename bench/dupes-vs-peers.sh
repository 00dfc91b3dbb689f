#!/usr/bin/env bash
# bench/dupes-vs-peers.sh [--runs N] [--tree DIR] [--meta DIR]
#
# Times tarnfox --find-duplicates side by side with jdupes -r -q, the finder a user would pick
# instead, and checks that both report the same groups (as sets of files):
#   the "dups" tree (20,000 files, 2 GiB), warm, comparison cache emptied before each run;
#   the dups tree again with the cache of a finished run, against the run without it;
#   with --meta DIR, also the "meta" tree (1,000,000 small files), cache emptied each time.
# Runs are interleaved so that the machine's drift hits both; what counts is the median of the
# pairwise wall-time ratios. Peak memory (RSS) is printed too.
#
# The dups tree defaults to $TARNFOX_BENCH_DUPS, else /tmp/tarnfox-bench/dups; it is made with
# ../shared/bench/make-tree.py unless DIR.manifest.json is already there. The meta tree is used
# only when given and already made (bench/scan-vs-peers.sh makes it).
set -euo pipefail

runs=5
tree=${TARNFOX_BENCH_DUPS:-/tmp/tarnfox-bench/dups}
meta=
usage() { sed -n '2,15s/^# \{0,1\}//p' "$0"; }
bench_extra_option() {
  case $1 in
    --meta) meta=${2:?--meta needs a folder}; BENCH_SHIFT=2 ;;
    --meta=*) meta=${1#*=}; BENCH_SHIFT=1 ;;
    *) return 1 ;;
  esac
}

root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel 2>/dev/null || (cd "$(dirname "$0")/.." && pwd))
cd "$root"
source bench/side-by-side.sh
bench_options "$@"
meta=${meta%/}

# --- packages and build ---------------------------------------------------------------------
source tools/bootstrap.sh
tarnfox_install_packages jdupes time python3
bench_build tarnfox

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnfox-dupes-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A copy of the program keeps its settings folder, and so its comparison cache, in $work/bin.
mkdir "$work/bin"
cp build/tarnfox "$work/bin/tarnfox"
tarnfox=$work/bin/tarnfox
clear_cache() { rm -f "$work"/bin/compare_T_*.ini; }

# --- data -----------------------------------------------------------------------------------
bench_make_dups_tree
tree=$(cd "$tree" && pwd)
if [ -n "$meta" ]; then
  [ -f "$meta.manifest.json" ] || { echo "dupes-vs-peers: $meta is no made tree" >&2; exit 1; }
  meta=$(cd "$meta" && pwd)
fi

# same_groups DIR: both programs' groups of DIR, each group's lines sorted, the groups sorted;
# fails when they differ. Prints the number of groups.
same_groups() {
  local dir=$1
  clear_cache
  "$tarnfox" --find-duplicates "$dir" >"$work/t.out"
  jdupes -r -q "$dir" >"$work/j.out"
  normalize() { python3 -c '
import sys
groups = [tuple(sorted(l for l in g.split("\n") if l)) for g in open(sys.argv[1], encoding="utf-8",
          errors="surrogateescape").read().split("\n\n") if g.strip()]
for g in sorted(groups): print("\t".join(g))' "$1"; }
  normalize "$work/t.out" >"$work/t.sets"
  normalize "$work/j.out" >"$work/j.sets"
  if ! cmp -s "$work/t.sets" "$work/j.sets"; then
    echo "dupes-vs-peers: the groups of $dir differ from jdupes's:" >&2
    diff "$work/t.sets" "$work/j.sets" | head -20 >&2
    exit 1
  fi
  wc -l <"$work/t.sets"
}

tarnfox_uncached() { clear_cache; measure "tarnfox --find-duplicates" "$tarnfox" --find-duplicates "$tree"; }
tarnfox_cached() { measure "tarnfox --find-duplicates (cached)" "$tarnfox" --find-duplicates "$tree"; }
tarnfox_meta() { clear_cache; measure "tarnfox --find-duplicates (meta)" "$tarnfox" --find-duplicates "$meta"; }

echo "Warming the cache and checking the groups..." >&2
groups=$(same_groups "$tree")
echo "Medians of $runs interleaved runs (Tarnfox, then the peer):"
echo "  dups tree: $groups groups, the same sets as jdupes's"
first_run=tarnfox_uncached first_label="uncached"
pair "dups vs jdupes -r -q" jdupes -r -q "$tree"
r_dups=$R_MED
rss_dups=$(median <<<"$A_RSSES")
tarnfox_uncached  # every outcome in the cache from here on
first_run=tarnfox_cached first_label="cached"
pair "dups cached vs uncached" bash -c "rm -f '$work'/bin/compare_T_*.ini; '$tarnfox' --find-duplicates '$tree'"
r_cached=$R_MED
if [ -n "$meta" ]; then
  meta_groups=$(same_groups "$meta")
  echo "  meta tree: $meta_groups groups, the same sets as jdupes's"
  first_run=tarnfox_meta first_label="uncached"
  pair "meta vs jdupes -r -q" jdupes -r -q "$meta"
  r_meta=$R_MED
  rss_meta=$(median <<<"$A_RSSES")
  measure "jdupes (meta)" jdupes -r -q "$meta"
  rss_jdupes_meta=$RSS
fi

echo
echo "== Summary ($runs interleaved runs, medians of pairwise ratios; target in brackets)"
printf '  dups vs jdupes -r -q            %s×  [≤ 0.70]  %s   peak %s MiB\n' "$(fmt "$r_dups")" \
  "$(verdict "$r_dups" 0.7)" "$((rss_dups / 1024))"
printf '  dups second run vs first        %s×  [≤ 0.10]  %s\n' "$(fmt "$r_cached")" "$(verdict "$r_cached" 0.1)"
if [ -n "$meta" ]; then
  printf '  meta vs jdupes -r -q            %s×  [≤ 0.70]  %s\n' "$(fmt "$r_meta")" "$(verdict "$r_meta" 0.7)"
  printf '  meta peak memory vs jdupes      %s MiB vs %s MiB  [≤ 2×]  %s\n' "$((rss_meta / 1024))" \
    "$((rss_jdupes_meta / 1024))" "$(verdict "$rss_meta" "$((2 * rss_jdupes_meta))")"
fi
