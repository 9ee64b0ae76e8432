#!/usr/bin/env bash
# Scrolling and restyling figures for bench/run.sh, one line per catalogue.
# Each run in a process of its own, so none finds faces another loaded.
# With RESULTS_FILE (bench/RESULTS.md) the figures also replace what follows
# the side-by-side table there. With GLYPHORA_FONTSET_CONF (the fonts.conf
# bench/fontset.py prints) each table has a row for that installed set too.
#   bench/perffigures.sh BENCH_DIR [RESULTS_FILE]
set -euo pipefail
b=${1:?usage: bench/perffigures.sh BENCH_DIR [RESULTS_FILE]}
results=${2:-}
if [ -n "$results" ]; then
  out=$(mktemp)
  trap 'rm -f "$out"' EXIT
  "$0" "$b" | tee "$out"
  marker='<!-- end of the side-by-side table -->'
  {
    if grep -qxF "$marker" "$results" 2>/dev/null; then
      awk -v m="$marker" '{ print } $0 == m { exit }' "$results"
    else
      echo "$marker"
    fi
    echo
    echo "## Scrolling and restyling"
    echo
    echo "\`bench/perffigures.sh\` (also part of \`bench/run.sh\`) on $(date -u +%Y-%m-%d), Qt's offscreen platform:"
    echo
    echo '```'
    cat "$out"
    echo '```'
  } >"$results.new"
  mv "$results.new" "$results"
  exit 0
fi
for exe in bench_scroll bench_restyle; do
  [ -x "$b/$exe" ] || { echo "  $exe was not built (needs libbenchmark-dev)"; exit 0; }
done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

run_with=() # what runs the benchmark, when not run directly
counters() { # exe, filter -> "key=value ..." of the one benchmark run
  "${run_with[@]}" "$b/$1" --benchmark_filter="^$2\$" --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
for r in json.load(sys.stdin)["benchmarks"]:
    print(" ".join(f"{k}={v:g}" for k, v in r.items() if isinstance(v, (int, float))))'
}
get() { tr ' ' '\n' <<<"$1" | awk -F= -v k="$2" -v f="${3:-%.1f}" '$1 == k { printf f, $2; x = 1 } END { if (!x) printf "n/a" }'; }
get2() { get "$1" "$2" %.2f; } # faces: tenths of a millisecond are most of the figure
# The catalogues: "ARG LABEL", ARG 0 the installed families (with "set" the
# generated ones), otherwise that many items cycling over the machine's.
catalogues=("0 this machine's families" "10000 10000 items cycling")
fontset=${GLYPHORA_FONTSET_CONF:-}
[ -n "$fontset" ] && [ -f "$fontset" ] && catalogues+=("set 10,000 installed families")
in_set() { # arg, command... : runs command in the catalogue's font set
  local arg=$1; shift
  if [ "$arg" = set ]; then FONTCONFIG_FILE=$fontset "$@"; else "$@"; fi
}
bench_arg() { [ "$1" = set ] && echo 0 || echo "$1"; }

echo "Scrolling the whole catalogue page by page, Page Down repeating 30 times a second"
echo "(frame: key handled and list repainted; targets: first pass at most 50 ms, second"
echo " at most 16 ms; longest turn: the most an input event waited for idle loading)"
printf '  %-24s %6s %6s %17s %17s %9s %9s %9s\n' catalogue items pages "1st max/median" \
  "2nd max/median" "longest" "RSS after" "peak RSS"
for cat in "${catalogues[@]}"; do
  arg=${cat%% *} label=${cat#* }
  c=$(in_set "$arg" counters bench_scroll "Scroll/$(bench_arg "$arg")/iterations:1/manual_time")
  printf '  %-24s %6.0f %6.0f %17s %17s %9s %9s %9s\n' "$label" "$(get "$c" items)" "$(get "$c" pages)" \
    "$(get "$c" 1st_max_ms) / $(get "$c" 1st_med_ms) ms" "$(get "$c" 2nd_max_ms) / $(get "$c" 2nd_med_ms) ms" \
    "$(get "$c" turn_max_ms) ms" "$(get "$c" rss2_MB) MB" "$(get "$c" peak_MB) MB"
done
echo
echo "Size slider over its whole range and the four style boxes, in the main window"
echo "(change until the list painted it; target: every change within 100 ms; burst: all 200"
echo " slider steps before the event loop runs once, then painted; ends: field and items at 200)"
printf '  %-24s %6s %17s %7s %17s %9s %5s %9s\n' catalogue items "size max/median" ">100ms" \
  "style max/median" burst ends "32767 pt"
for cat in "${catalogues[@]}"; do
  arg=${cat%% *} label=${cat#* }
  c=$(in_set "$arg" counters bench_restyle "Restyle/$(bench_arg "$arg")/iterations:1/manual_time")
  printf '  %-24s %6.0f %17s %7.0f %17s %9s %5s %9s\n' "$label" "$(get "$c" items)" \
    "$(get "$c" size_max_ms) / $(get "$c" size_med_ms) ms" "$(get "$c" size_over_100ms)" \
    "$(get "$c" style_max_ms) / $(get "$c" style_med_ms) ms" "$(get "$c" burst_ms) ms" \
    "$([ "$(get "$c" burst_ends_at_last)" = 1.0 ] && echo yes || echo no)" "$(get "$c" huge_ms) ms"
done
echo
echo "A face never loaded before, from the request to its row drawn (one row shown, no idle"
echo " warming; median over about 200 families spread over the catalogue; targets with 10,000"
echo " installed families: at most 1 ms, and at most 1.3 times the figure for the machine's own;"
echo " QFont + drawText: the same faces through Qt alone; each face's verdict from the helper"
echo " comes first, untimed in the row: vetting, its answer from request to verdict; with the"
echo " generated set, \"own faces\" are the machine's families picked as without the set, the"
echo " like-for-like comparison, and \"generated\" the set's faces among the 200)"
printf '  %-36s %8s %6s %15s %15s %15s\n' "installed families / faces timed" families faces "row med/max" \
  "QFont+drawText" "vetting med/max"
[ -x "$b/bench_faceload" ] || { echo "  bench_faceload was not built"; exit 0; }
# A fraction of a millisecond a face, which moves with the machine's load from
# one process to the next: each figure is the median over face_runs processes,
# the font sets taken in turn.
# Each process also stays on one CPU: moved to another, it finds none of its
# data in that core's cache, and a face's row moved by a third from run to run.
face_runs=${GLYPHORA_FACE_RUNS:-5}
face_cpu=
if command -v taskset >/dev/null 2>&1; then
  face_cpu=${GLYPHORA_FACE_CPU:-$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')}
  run_with=(taskset -c "$face_cpu")
fi
face_sets=("0 this machine's families" ${fontset:+"set 10,000 installed families"})
declare -A face_out
for ((i = 0; i < face_runs; i++)); do
  for cat in "${face_sets[@]}"; do
    arg=${cat%% *}
    face_out[$arg]+="$(in_set "$arg" counters bench_faceload "FaceLoad/iterations:1/manual_time")"$'\n'
  done
done
run_with=()
medians() { # lines of "key=value ..." -> one line, each key's median
  python3 -c '
import statistics, sys
vals = {}
for line in sys.stdin:
    for kv in line.split():
        k, v = kv.split("=")
        vals.setdefault(k, []).append(float(v))
print(" ".join(f"{k}={statistics.median(v):g}" for k, v in vals.items()))'
}
spread() { # lines, key -> "min-max" of that key over the runs
  tr ' ' '\n' | awk -F= -v k="$1" '$1 == k { if (n++ == 0 || $2 < lo) lo = $2; if ($2 > hi) hi = $2 }
    END { if (n) printf "%.2f-%.2f", lo, hi }'
}
own_row= own_vet=
for cat in "${face_sets[@]}"; do
  arg=${cat%% *} label=${cat#* }
  c=$(medians <<<"${face_out[$arg]}")
  printf '  %-36s %8.0f %6.0f %15s %15s %15s\n' "$label" "$(get "$c" families)" "$(get "$c" faces)" \
    "$(get2 "$c" row_med_ms) / $(get2 "$c" row_max_ms) ms" "$(get2 "$c" qfont_med_ms) ms" \
    "$(get2 "$c" vet_med_ms) / $(get2 "$c" vet_max_ms) ms"
  if [ "$arg" = 0 ]; then
    own_row=$(get "$c" row_same_med_ms %g) own_vet=$(get "$c" vet_same_med_ms %g)
  else
    printf '  %-36s %8.0f %6.0f %15s %15s %15s\n' "  of them, own faces" "$(get "$c" own_families)" \
      "$(get "$c" same_faces)" "$(get2 "$c" row_same_med_ms) / $(get2 "$c" row_same_max_ms) ms" "" \
      "$(get2 "$c" vet_same_med_ms) ms"
    printf '  %-36s %8s %6.0f %15s %15s %15s\n' "  of them, generated faces" "" "$(get "$c" gen_faces)" \
      "$(get2 "$c" row_gen_med_ms) ms" "" "$(get2 "$c" vet_gen_med_ms) ms"
    awk -v a="$(get "$c" row_same_med_ms %g)" -v b="$own_row" -v va="$(get "$c" vet_same_med_ms %g)" -v vb="$own_vet" \
      'BEGIN { if (a > 0 && b > 0) printf "  growth, own faces: row %.2f, vetting %.2f (10,000 installed / own)\n",
                 a / b, (va > 0 && vb > 0) ? va / vb : 0 }'
  fi
done
echo "  medians of $face_runs runs each, the sets in turn${face_cpu:+, each on CPU $face_cpu}; the runs' row medians ranged:" \
  "own $(spread row_med_ms <<<"${face_out[0]}") ms${fontset:+, 10,000 installed: own faces $(spread row_same_med_ms <<<"${face_out[set]}") ms, all $(spread row_med_ms <<<"${face_out[set]}") ms}"
