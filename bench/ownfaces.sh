#!/usr/bin/env bash
# What a user sees of one or more Glyphora builds, side by side in one run:
# how soon every row in view is drawn in its own face, whether paging keeps up,
# the first bold restyle and the window's memory, on the machine's fonts and on
# generated sets of 10,000 and 50,000 installed families (bench/fontset.py,
# built once into BUILD_DIR/bench-fonts and BUILD_DIR/bench-fonts-50000).
#
#   bench/ownfaces.sh [-b BUILD_DIR] [-r RUNS] [-c CPUS] [-N "10000 50000"] [-e] \
#                     [LABEL=]GLYPHORA [[LABEL=]GLYPHORA ...]
#   e.g. bench/ownfaces.sh before=/work/base/build/glyphora after=build/glyphora
#   bench/ownfaces.sh -f LOG    the figures again from the "run" lines an
#                               earlier run printed on standard error
#   -e: paging once more, from the first paint on instead of once settled
#   -g: GNOME Fonts too, once a set, its processes' memory once settled
#
# Each run starts the program under a fresh Xvfb without window manager, on a
# session bus of its own, watched from outside by xsettle (bench/xsettle.cpp,
# built in BUILD_DIR); the builds take turns, run by run, after one unmeasured
# run each per set. Figures, medians of RUNS (5):
#   first paint        exec to the first grab of the window that is not one colour
#   own faces drawn    first paint to the grab from which every grab equals the
#                      settled window: every row in view in its own face (settled:
#                      screen quiet 1 s, and the program's processes at most 50 ms
#                      CPU a second for 2 s)
#   paging             Page Down 60 times, 30 a second; every 3rd page's rows
#                      grabbed 30 ms after its key and compared with the same
#                      page's rows once settled (then paged to one by one): how
#                      many of the 20 were complete in their own faces (and how
#                      many of the 20 settled pages differ: the keys moved the list)
#                      meanwhile the window is pinged (_NET_WM_PING), one at a
#                      time: its slowest answer is its event loop's longest turn
#   first "Fett"       a click on "Fett" after start-up settled, to the frame that stays
#   sizes              then a click on the size slider's groove (20 to 30 points)
#                      and 5 steps of 1 point by the arrow key, each to its frame
#                      that stays (screen quiet 500 ms)
#   window RSS         the window's process once settled; tree: with its helpers,
#                      as RSS and as PSS (a page shared by N processes counts 1/N)
# With -c the programs run on those CPUs only (taskset -c CPUS), Xvfb and the
# watcher elsewhere. The frames behind the last run's figures stay in
# BUILD_DIR/ownfaces-frames/SET-LABEL-{start,paging}/ as PNG: look at
# last-differing.png (the frame before the settled one) to see what was late.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${GLYPHORA_BUILD_DIR:-$here/build}
runs=5 cpus= counts="10000 50000" log= early= gnome=
while getopts "b:r:c:N:f:egh" opt; do
  case $opt in
    e) early=1 ;;
    g) gnome=1 ;;
    f) log=$OPTARG ;;
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    c) cpus=$OPTARG ;;
    N) counts=$OPTARG ;;
    *) sed -n '2,41p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
(($# > 0)) || [ -n "$log" ] || { sed -n '2,41p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
declare -A gnome_lines # SET: GNOME Fonts' xsettle line
declare -A lines # SET,BUILD: the runs' xsettle lines, start-up and paging alike
set_names=() labels=()
if [ -n "$log" ]; then
  # "run R, SET (FAMILIES), LABEL: START-UP LINE | PAGING LINE"
  index() { # name, array name -> its index, added when new
    local -n arr=$2
    local i
    for i in "${!arr[@]}"; do [ "${arr[$i]}" = "$1" ] && { echo "$i"; return; }; done
    arr+=("$1")
    echo $((${#arr[@]} - 1))
  }
  runs=0
  while IFS= read -r l; do
    if [[ $l =~ ^gnome,\ (.*\([0-9]+\)):\ (.*)$ ]]; then
      gn=${BASH_REMATCH[1]} gl=${BASH_REMATCH[2]}
      index "$gn" set_names >/dev/null
      gnome_lines[$(index "$gn" set_names)]=$gl
      continue
    fi
    [[ $l =~ ^run\ ([0-9]+),\ (.*\([0-9]+\)),\ ([^:]+):\ ([^|]*)\ \|\ ([^|]*)(\ \|\ (.*))?$ ]] || continue
    sn=${BASH_REMATCH[2]} lb=${BASH_REMATCH[3]} a=${BASH_REMATCH[4]} p=${BASH_REMATCH[5]} e=${BASH_REMATCH[7]}
    ((BASH_REMATCH[1] > runs)) && runs=${BASH_REMATCH[1]}
    index "$sn" set_names >/dev/null; index "$lb" labels >/dev/null
    s=$(index "$sn" set_names) b=$(index "$lb" labels)
    lines[$s,$b]+="$a $(sed 's/\([a-z_]*\)=/p_\1=/g' <<<"$p") $(sed 's/\([a-z_]*\)=/e_\1=/g' <<<"$e")"$'\n'
    [ -n "$e" ] && early=1
  done <"$log"
  ((${#labels[@]} > 0)) || { echo "ownfaces: no run lines in $log" >&2; exit 1; }
  set_confs=("${set_names[@]}") bins=("${labels[@]}")
else
  labels=() bins=()
  for a in "$@"; do
    if [[ $a == *=* ]]; then labels+=("${a%%=*}") bins+=("${a#*=}"); else labels+=("$a") bins+=("$a"); fi
    [ -x "${bins[-1]}" ] || { echo "ownfaces: ${bins[-1]} is not a program" >&2; exit 1; }
    bins[-1]=$(realpath "${bins[-1]}")
  done
  for tool in Xvfb fc-list; do
    command -v "$tool" >/dev/null || { echo "ownfaces: $tool is missing (scripts/setup.sh bench installs it)" >&2; exit 1; }
  done
  cmake --build "$build" --target xsettle >/dev/null ||
    { echo "ownfaces: cannot build xsettle in $build (libxdamage-dev, libxtst-dev)" >&2; exit 1; }
  xsettle=$build/bench/xsettle
  pin=()
  [ -n "$cpus" ] && pin=(taskset -c "$cpus")

  # The window's rows, without the scroll bars (their range grows with the
  # rows seen so far, not with what the page shows), and the "Fett" box.
  rows=2,110,526,252 bold=375,32 slider=345,28,5

  work=$(mktemp -d /tmp/glyphora-ownfaces.XXXXXX)
  . "$here/bench/xwatch.sh"
  cleanup() {
    xwatch_stop
    rm -rf "$work"
  }
  trap cleanup EXIT

  set_names=("machine's fonts") set_confs=("")
  for n in $counts; do
    dir=$build/bench-fonts
    ((n == 10000)) || dir=$build/bench-fonts-$n
    if conf=$(/usr/bin/python3 "$here/bench/fontset.py" "$dir" "$n"); then
      set_names+=("$n families") set_confs+=("$conf")
    else
      echo "ownfaces: no $n-family set (python3-fonttools?)" >&2
    fi
  done

  xwatch_home "$work"
  unset FONTCONFIG_FILE
  frames=$build/ownfaces-frames
  run_once() { # frames dir or "", xsettle options..., -- program
    xwatch_run "$xsettle" "$1" -q 1000 -t 120000 "${@:2}"
  }

  for s in "${!set_confs[@]}"; do
    if [ -n "${set_confs[$s]}" ]; then export FONTCONFIG_FILE=${set_confs[$s]}; else unset FONTCONFIG_FILE; fi
    nfam=$(fc-list --format '%{family}\n' | tr ',' '\n' | sort -u | wc -l)
    echo "font set ${set_names[$s]}: $nfam fontconfig families" >&2
    set_names[$s]="${set_names[$s]} ($nfam)"
    for b in "${!bins[@]}"; do run_once "" -- "${pin[@]}" "${bins[$b]}" >/dev/null; done
    if [ -n "$gnome" ] && command -v gnome-font-viewer >/dev/null; then
      g=$(run_once "" -- "${pin[@]}" gnome-font-viewer)
      echo "gnome, ${set_names[$s]}: $g" >&2
      gnome_lines[$s]=$g
    fi
    for r in $(seq "$runs"); do
      for b in "${!bins[@]}"; do
        d1= d2=
        ((r == runs)) && d1="$frames/$s-${labels[$b]}-start" d2="$frames/$s-${labels[$b]}-paging"
        a=$(run_once "$d1" -b "$bold" -z "$slider" -- "${pin[@]}" "${bins[$b]}")
        p=$(run_once "$d2" -p 60,3 -r "$rows" -- "${pin[@]}" "${bins[$b]}")
        e=
        [ -n "$early" ] && e=$(run_once "" -p 60,3 -e -r "$rows" -- "${pin[@]}" "${bins[$b]}")
        echo "run $r, ${set_names[$s]}, ${labels[$b]}: $a | $p${e:+ | $e}" >&2
        # The paging runs' keys get a prefix of their own: their start-up had the focus set.
        lines[$s,$b]+="$a $(sed 's/\([a-z_]*\)=/p_\1=/g' <<<"$p") $(sed 's/\([a-z_]*\)=/e_\1=/g' <<<"$e")"$'\n'
      done
    done
  done
fi

# One figure over the runs: "median" or "min-max" of key (or of key - key2).
fig() { # set, build, how, key[, key2]
  printf '%s' "${lines[$1,$2]}" | awk -v how="$3" -v k="$4" -v k2="${5:-}" '
    { delete v; for (i = 1; i <= NF; i++) if (split($i, kv, "=") == 2) v[kv[1]] = kv[2]
      if (!(k in v) || v[k] < 0 || (k2 != "" && (!(k2 in v) || v[k2] < 0))) next
      x[++n] = k2 == "" ? v[k] : v[k] - v[k2] }
    END { if (!n) { print "-1"; exit }
          for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t }
          if (how == "range") printf "%g-%g\n", x[1], x[n]
          else if (n % 2) print x[(n + 1) / 2]; else print (x[n / 2] + x[n / 2 + 1]) / 2 }'
}
ms() { awk -v v="$1" 'BEGIN { if (v < 0) print "—"; else printf "%.0f ms", v }'; }
mb() { awk -v v="$1" 'BEGIN { if (v < 0) print "—"; else printf "%.1f MB", v / 1024 }'; }

w=$((${#labels[0]} > 14 ? ${#labels[0]} : 14))
for l in "${labels[@]}"; do ((${#l} > w)) && w=${#l}; done
row() { # label, cells...
  printf '  %-38s' "$1"; shift
  for c in "$@"; do printf " %${w}s" "$c"; done
  echo
}
echo "Rows in their own faces, $(date -u +%Y-%m-%d), $(nproc) CPUs${cpus:+, programs on CPUs $cpus}, medians of $runs (range)"
for s in "${!set_confs[@]}"; do
  echo "${set_names[$s]}"
  row "" "${labels[@]}"
  c=(); for b in "${!bins[@]}"; do c+=("$(ms "$(fig "$s" "$b" median first_paint_ms)")"); done
  row "first paint, from exec" "${c[@]}"
  c=(); for b in "${!bins[@]}"; do c+=("$(ms "$(fig "$s" "$b" median drawn_ms first_paint_ms)")"); done
  row "own faces drawn, from first paint" "${c[@]}"
  c=(); for b in "${!bins[@]}"; do c+=("($(fig "$s" "$b" range drawn_ms first_paint_ms))"); done
  row "" "${c[@]}"
  c=(); for b in "${!bins[@]}"; do c+=("$(fig "$s" "$b" median p_complete) of $(fig "$s" "$b" median p_pages)"); done
  row "paging: complete 30 ms after the key" "${c[@]}"
  c=(); for b in "${!bins[@]}"; do c+=("($(fig "$s" "$b" range p_complete))"); done
  row "" "${c[@]}"
  c=(); for b in "${!bins[@]}"; do c+=("$(fig "$s" "$b" median p_distinct)"); done
  row "  sampled pages that differ, settled" "${c[@]}"
  c=(); for b in "${!bins[@]}"; do c+=("$(ms "$(fig "$s" "$b" median p_turn_max_ms)")"); done
  row "  longest turn of its event loop" "${c[@]}"
  c=(); for b in "${!bins[@]}"; do c+=("$(fig "$s" "$b" median p_slow_turns)"); done
  row "  turns over 16 ms (pings)" "${c[@]}"
  if [ -n "$early" ]; then
    c=(); for b in "${!bins[@]}"; do c+=("$(fig "$s" "$b" median e_complete) of $(fig "$s" "$b" median e_pages)"); done
    row "paging from the first paint on" "${c[@]}"
    c=(); for b in "${!bins[@]}"; do c+=("($(fig "$s" "$b" range e_complete))"); done
    row "" "${c[@]}"
    c=(); for b in "${!bins[@]}"; do c+=("$(ms "$(fig "$s" "$b" median e_turn_max_ms)")"); done
    row "  longest turn of its event loop" "${c[@]}"
    c=(); for b in "${!bins[@]}"; do c+=("($(fig "$s" "$b" range e_turn_max_ms))"); done
    row "" "${c[@]}"
    c=(); for b in "${!bins[@]}"; do c+=("$(fig "$s" "$b" median e_slow_turns)"); done
    row "  turns over 16 ms (pings)" "${c[@]}"
  fi
  c=(); for b in "${!bins[@]}"; do c+=("$(ms "$(fig "$s" "$b" median bold_ms)")"); done
  row "first \"Fett\", click to final frame" "${c[@]}"
  c=(); for b in "${!bins[@]}"; do c+=("$(ms "$(fig "$s" "$b" median size_first_ms)")"); done
  row "first size (slider click), final frame" "${c[@]}"
  c=(); for b in "${!bins[@]}"; do c+=("$(ms "$(fig "$s" "$b" median size_max_ms)")"); done
  row "  slowest of 5 steps by 1 point" "${c[@]}"
  c=(); for b in "${!bins[@]}"; do c+=("($(fig "$s" "$b" range size_max_ms))"); done
  row "" "${c[@]}"
  c=(); for b in "${!bins[@]}"; do c+=("$(mb "$(fig "$s" "$b" median rss_kb)")"); done
  row "window RSS, settled" "${c[@]}"
  c=(); for b in "${!bins[@]}"; do c+=("$(mb "$(fig "$s" "$b" median tree_rss_kb)")"); done
  row "with its helper processes" "${c[@]}"
  c=(); for b in "${!bins[@]}"; do c+=("$(mb "$(fig "$s" "$b" median tree_pss_kb)")"); done
  row "  the same, PSS (shared pages once)" "${c[@]}"
  if [ -n "${gnome_lines[$s]:-}" ]; then
    kv() { grep -o "$1=[-0-9]*" <<<"${gnome_lines[$s]}" | cut -d= -f2; }
    g_rss=$(kv tree_rss_kb) g_pss=$(kv tree_pss_kb)
    echo "  GNOME Fonts (one run): settled $(ms "$(kv settled_ms)"), with its helpers $(mb "$g_rss"), PSS $(mb "$g_pss")"
    c=(); for b in "${!bins[@]}"; do
      c+=("$(awk -v a="$(fig "$s" "$b" median tree_pss_kb)" -v g="$g_pss" 'BEGIN { if (a < 0 || g <= 0) print "—"; else printf "%.2f", a / g }')")
    done
    row "  PSS with helpers / GNOME Fonts'" "${c[@]}"
    c=(); for b in "${!bins[@]}"; do
      c+=("$(awk -v a="$(fig "$s" "$b" median tree_rss_kb)" -v g="$g_rss" 'BEGIN { if (a < 0 || g <= 0) print "—"; else printf "%.2f", a / g }')")
    done
    row "  RSS with helpers / GNOME Fonts'" "${c[@]}"
  fi
done
for s in "${!set_confs[@]}"; do
  ((s == 0)) && continue
  c=()
  for b in "${!bins[@]}"; do
    c+=("$(awk -v a="$(fig "$s" "$b" median drawn_ms first_paint_ms)" -v z="$(fig 0 "$b" median drawn_ms first_paint_ms)" \
      'BEGIN { if (a < 0 || z <= 0) print "—"; else printf "%.2f×", a / z }')")
  done
  row "growth, own faces drawn, ${set_names[$s]%% (*}" "${c[@]}"
done
