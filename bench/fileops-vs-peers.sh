#!/usr/bin/env bash
# bench/fileops-vs-peers.sh [--runs N] [--tree DIR]
#
# Times Tarnfox's copy and move (bench/transfer_tree, the file-operations panel's worker) side
# by side with the commands a user would type instead, on the "dups" tree (20,000 files, 2 GiB):
#   transfer_tree copy DIR TARGET   vs  cp -a DIR TARGET      (same file system)
#   transfer_tree move COPY TARGET  vs  mv COPY TARGET        (same file system: a rename)
# Each run starts from an empty target; what counts is the median of the pairwise ratios.
#
# The tree defaults to $TARNFOX_BENCH_DUPS, else /tmp/tarnfox-bench/dups; it is made with
# ../shared/bench/make-tree.py unless DIR.manifest.json is already there. Copies go to a scratch
# folder beside the tree (the same file system), deleted at the end.
set -euo pipefail

runs=5
tree=${TARNFOX_BENCH_DUPS:-/tmp/tarnfox-bench/dups}
usage() { sed -n '2,13s/^# \{0,1\}//p' "$0"; }

root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel 2>/dev/null || (cd "$(dirname "$0")/.." && pwd))
cd "$root"
source bench/side-by-side.sh
bench_options "$@"

# --- packages and build ---------------------------------------------------------------------
source tools/bootstrap.sh
tarnfox_install_packages coreutils time python3
bench_build transfer_tree
transfer=$root/build/bench/transfer_tree

bench_make_dups_tree

work=$(mktemp -d "$(dirname "$tree")/tarnfox-fileops-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
fresh() { rm -rf "$work/target"; mkdir "$work/target"; sync; }

copy_tarnfox() { fresh; measure "transfer_tree copy" "$transfer" copy "$tree" "$work/target"; }
copy_peer() { fresh; measure "cp -a" cp -a "$tree" "$work/target/"; }
# The moves take the copy from one folder to another and back, so each starts from the same tree.
move_tarnfox() { measure "transfer_tree move" "$transfer" move "$work/here/dups" "$work/there"; mv "$work/there/dups" "$work/here/"; }
move_peer() { measure "mv" mv "$work/here/dups" "$work/there/"; mv "$work/there/dups" "$work/here/"; }

echo "Warming the cache..." >&2
cat $(find "$tree" -type f) >/dev/null 2>&1 || true

echo "Medians of $runs interleaved runs:"
first_run=copy_tarnfox first_label="tarnfox copy"
pair_functions() {  # like pair, with a function on both sides
  local name=$1 second=$2 a_walls="" b_walls="" ratios="" i a
  for ((i = 1; i <= runs; i++)); do
    "$first_run"; a=$WALL; a_walls+=" $WALL"
    "$second"; b_walls+=" $WALL"
    ratios+=" $(ratio "$a" "$WALL")"
  done
  R_MED=$(median <<<"$ratios")
  printf '  %-32s %6.3f s  peer %6.3f s  ratio %s×\n' "$name" "$(median <<<"$a_walls")" \
    "$(median <<<"$b_walls")" "$(fmt "$R_MED")"
}
pair_functions "copy (dups) vs cp -a" copy_peer
r_copy=$R_MED
mkdir -p "$work/here" "$work/there"
cp -a "$tree" "$work/here/dups"
first_run=move_tarnfox
pair_functions "move (dups) vs mv" move_peer
r_move=$R_MED

echo
echo "== Summary ($runs interleaved runs, medians of pairwise ratios; target in brackets)"
printf '  copy vs cp -a   %s×  [≤ 1.10]  %s\n' "$(fmt "$r_copy")" "$(verdict "$r_copy" 1.1)"
printf '  move vs mv      %s×  [≤ 1.10]  %s\n' "$(fmt "$r_move")" "$(verdict "$r_move" 1.1)"
