# Timing helpers of the bench/ scripts: runs taken in turn, medians of the pairwise ratios.
# Sourced, not executed. The caller sets `work` (a scratch folder), `runs`, and before each
# `pair` `first_run` (a function that sets WALL and RSS) and `first_label`.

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
