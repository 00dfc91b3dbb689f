#!/usr/bin/env bash
# bench/scan-deep.sh [--runs N] [--depth N] [--tree DIR]
#
# Times Tarnfox's unattended scan-and-save (tarnfox DIR OUT.snapshot) of one chain of nested
# folders, a small file in each, side by side with du -s --apparent-size -B1. Runs are
# interleaved, Tarnfox then du; what counts is the median of the pairwise wall-time ratios.
#
# The chain (2,000 folders by default) is made in DIR, by default
# /tmp/tarnfox-bench/deep-DEPTH, unless DIR/.complete is already there.
set -euo pipefail

runs=9
depth=2000
tree=
jobs=${TARNFOX_BENCH_JOBS:-2}

usage() { sed -n '2,9s/^# \{0,1\}//p' "$0"; }
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=${2:?--runs needs a number}; shift 2 ;;
    --runs=*) runs=${1#*=}; shift ;;
    --depth) depth=${2:?--depth needs a number}; shift 2 ;;
    --depth=*) depth=${1#*=}; shift ;;
    --tree) tree=${2:?--tree needs a folder}; shift 2 ;;
    --tree=*) tree=${1#*=}; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "scan-deep: unknown argument: $1" >&2; usage >&2; exit 2 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "scan-deep: --runs wants a positive number" >&2; exit 2; }
[[ $depth =~ ^[1-9][0-9]*$ ]] || { echo "scan-deep: --depth wants a positive number" >&2; exit 2; }
tree=${tree:-/tmp/tarnfox-bench/deep-$depth}
tree=${tree%/}

root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel 2>/dev/null || (cd "$(dirname "$0")/.." && pwd))
cd "$root"

source tools/bootstrap.sh
tarnfox_install_packages time python3
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
echo "Building tarnfox (-j$jobs)..." >&2
cmake --build build -j "$jobs" --target tarnfox >/dev/null
tarnfox=$root/build/tarnfox

# One-letter names keep a chain of 2,000 below the 4,096 bytes of a path, so that builds which
# open folders by their full path can scan all of it too. Each folder is made inside its
# parent's descriptor, which works at any depth.
if [ ! -f "$tree/.complete" ]; then
  if [ -e "$tree" ]; then
    echo "scan-deep: $tree exists but is incomplete; remove it or pick another --tree" >&2
    exit 1
  fi
  echo "Making a chain of $depth folders in $tree..." >&2
  mkdir -p "$tree"
  python3 - "$tree" "$depth" <<'PY'
import os, sys
folder = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
for i in range(int(sys.argv[2]) + 1):
    with open(os.open("f", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644, dir_fd=folder), "w") as f:
        f.write(f"file {i}\n")
    if i == int(sys.argv[2]):
        break
    os.mkdir("d", dir_fd=folder)
    child = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=folder)
    os.close(folder)
    folder = child
PY
  : > "$tree/.complete"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnfox-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
source bench/side-by-side.sh

run_tarnfox() {
  mkdir "$work/out"
  measure tarnfox "$tarnfox" "$tree" "$work/out/deep.snapshot"
  [ -s "$work/out/deep.snapshot" ] || { echo "scan-deep: tarnfox saved no snapshot" >&2; exit 1; }
  rm -rf "$work/out"
}

echo "Chain of $depth folders in $tree; $runs runs per pair"
du -s "$tree" >/dev/null
run_tarnfox
echo
echo "Scan (tarnfox $tree OUT.snapshot), medians of $runs interleaved runs:"
first_run=run_tarnfox first_label=tarnfox
pair "du -s --apparent-size -B1" du -s --apparent-size -B1 "$tree"
echo
printf '  scan vs du -s --apparent-size  %s×  [≤ 2.00]  %s\n' "$(fmt "$R_MED")" "$(verdict "$R_MED" 2.0)"
