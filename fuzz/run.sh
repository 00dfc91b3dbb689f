#!/usr/bin/env bash
# fuzz/run.sh SECONDS [NAME...]: builds the libFuzzer targets into build-fuzz/ and fuzzes each
# (or the NAMEs given) for SECONDS, on one core each in turn. New inputs go to
# build-fuzz/corpus/NAME/ (the seeds in fuzz/corpus/NAME/ are only read); a crash, leak or
# timeout leaves its input in build-fuzz/findings/, which then belongs in fuzz/corpus/NAME/ as a
# regression case once mended. Exits non-zero when a target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run.sh SECONDS [NAME...]}
shift
source tools/bootstrap.sh
tarnfox_install_packages clang libclang-rt-14-dev
# The same options as ./test, which shares build-fuzz/.
tarnfox_build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNFOX_SANITIZE=address -DTARNFOX_FUZZ=ON -DTARNFOX_WERROR=ON -- fuzz_targets
names=("$@")
[ ${#names[@]} -gt 0 ] || names=($(ls fuzz/corpus))
mkdir -p build-fuzz/findings
status=0
for name in "${names[@]}"; do
  mkdir -p "build-fuzz/corpus/$name"
  echo "== fuzz_$name for $seconds s"
  # 64 KiB inputs: enough for every structure, and a compressed body cannot inflate past memory.
  build-fuzz/fuzz/fuzz_"$name" "build-fuzz/corpus/$name" "fuzz/corpus/$name" \
    -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="build-fuzz/findings/$name-" -print_final_stats=1 2>&1 | tail -n 12 || status=1
done
exit $status
