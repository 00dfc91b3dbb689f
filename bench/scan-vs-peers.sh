#!/usr/bin/env bash
# bench/scan-vs-peers.sh [--runs N] [--tree DIR]
#
# Times Tarnfox's unattended scan-and-save (tarnfox DIR OUT.snapshot) side by side with du,
# ncdu and gdu on the "meta" tree, and its snapshot load (bench/load_snapshot) against ncdu's
# import of its own export. Runs are interleaved, Tarnfox then the peer, so that the machine's
# drift hits both; what counts is the median of the pairwise wall-time ratios.
#
# The tree defaults to $TARNFOX_BENCH_TREE, else /tmp/tarnfox-bench/meta; it is made with
# ../shared/bench/make-tree.py unless DIR.manifest.json is already there. A folder without a
# manifest (a real tree such as /usr) is measured as it is, its entries counted with find.
set -euo pipefail

runs=5
tree=${TARNFOX_BENCH_TREE:-/tmp/tarnfox-bench/meta}
usage() { sed -n '2,11s/^# \{0,1\}//p' "$0"; }

root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel 2>/dev/null || (cd "$(dirname "$0")/.." && pwd))
cd "$root"
source bench/side-by-side.sh
bench_options "$@"

# --- packages and build ---------------------------------------------------------------------
source tools/bootstrap.sh
tarnfox_install_packages ncdu gdu time python3
bench_build tarnfox load_snapshot
tarnfox=$root/build/tarnfox
loader=$root/build/bench/load_snapshot

# --- the tree -------------------------------------------------------------------------------
manifest=$tree.manifest.json
if [ -d "$tree" ] && [ ! -f "$manifest" ]; then
  # A real tree (such as /usr): its entries are counted as the scan sees them, on one file
  # system, links not followed.
  dirs=$(find "$tree" -xdev -type d | wc -l)
  files=$(find "$tree" -xdev ! -type d | wc -l)
else
  bench_make_tree "meta tree (about 80 s, 5 GB)" --files 1000000 --dirs 60000 --max-depth 12 \
    --seed 1 --min-size 16 --max-size 4096 --alpha 0.2 --empty-fraction 0.02 --dup-fraction 0.1 \
    --near-fraction 0.02
  read -r files dirs < <(python3 -c '
import json, sys
m = json.load(open(sys.argv[1]))
print(m["files"], m["dirs_including_root"])' "$manifest")
fi
entries=$((files + dirs))

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnfox-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- measuring ------------------------------------------------------------------------------
# One unattended scan-and-save into a fresh folder, deleted afterwards.
run_tarnfox() {
  mkdir "$work/out"
  measure tarnfox "$tarnfox" "$tree" "$work/out/bench.snapshot"
  [ -s "$work/out/bench.snapshot" ] || { echo "scan-vs-peers: tarnfox saved no snapshot" >&2; exit 1; }
  rm -rf "$work/out"
}

echo "Tree $tree: $files files, $dirs folders ($entries entries); $runs runs per pair"
echo "Warming the cache..." >&2
du -s "$tree" >/dev/null
run_tarnfox

echo
echo "Scan (tarnfox $tree OUT.snapshot), medians of $runs interleaved runs:"
first_run=run_tarnfox first_label=tarnfox
pair "du -s --apparent-size -B1" du -s --apparent-size -B1 "$tree"
r_du=$R_MED
pair "ncdu -0 -x -o FILE" ncdu -0 -x -o "$work/ncdu.json" "$tree"
r_ncdu=$R_MED
pair "gdu -n -p" gdu -n -p "$tree"
r_gdu=$R_MED
rss=$(median <<<"$A_RSSES")
per_entry=$(awk -v k="$rss" -v n="$entries" 'BEGIN { printf "%.0f", k * 1024 / n }')
printf '  tarnfox peak memory %s MiB = %s bytes per entry\n' "$(fmt "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" 0)" "$per_entry"

echo
echo "Load, medians of $runs interleaved runs:"
"$tarnfox" "$tree" "$work/snapshot.snapshot" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
ncdu -0 -x -o "$work/export.json" "$tree"
snapshot_size=$(stat -c %s "$work/snapshot.snapshot")
export_size=$(stat -c %s "$work/export.json")
printf '  snapshot %s MiB, ncdu export %s MiB\n' "$((snapshot_size >> 20))" "$((export_size >> 20))"
printf '  load_snapshot: %s\n' "$("$loader" "$work/snapshot.snapshot")"
run_loader() { measure load_snapshot "$loader" "$work/snapshot.snapshot"; }
first_run=run_loader first_label=load_snapshot
pair "ncdu -0 -f EXPORT -o /dev/null" ncdu -0 -f "$work/export.json" -o /dev/null
r_load=$R_MED
load_rss=$(median <<<"$A_RSSES")
load_per_entry=$(awk -v k="$load_rss" -v n="$entries" 'BEGIN { printf "%.0f", k * 1024 / n }')
printf '  load_snapshot peak memory %s bytes per entry\n' "$load_per_entry"

echo
echo "== Summary ($runs interleaved runs, medians of pairwise ratios; target in brackets)"
printf '  scan vs du -s --apparent-size  %s×  [≤ 0.90]  %s\n' "$(fmt "$r_du")" "$(verdict "$r_du" 0.90)"
printf '  scan vs ncdu -0 -x -o FILE     %s×\n' "$(fmt "$r_ncdu")"
printf '  scan vs gdu -n -p              %s×\n' "$(fmt "$r_gdu")"
printf '  scan peak memory per entry     %s B  [≤ 64]  %s\n' "$per_entry" "$(verdict "$per_entry" 64)"
printf '  load vs ncdu -0 -f EXPORT      %s×  [≤ 1.00]  %s\n' "$(fmt "$r_load")" "$(verdict "$r_load" 1.0)"
printf '  load peak memory per entry     %s B  [≤ scan'"'"'s %s]  %s\n' "$load_per_entry" "$per_entry" \
  "$(verdict "$load_per_entry" "$per_entry")"
