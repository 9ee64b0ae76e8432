#!/usr/bin/env bash
# Start-up of Glyphora side by side with other font browsers, on one
# controlled font set and measured from outside the same way for all.
#
# Two font sets, in the same run: a private fontconfig over a chosen number of
# the installed font files, and 10,000 installed families generated from them
# (bench/fontset.py, built once into BUILD_DIR/bench-fonts; -N 0 leaves it out).
# Caches warmed once, every program runs several times in turn, each run under
# a fresh Xvfb without window manager, watched by xsettle (see xsettle.cpp):
#   mapped           its first top-level window mapped
#   own faces drawn  from then on every grab of its window equals the settled
#                    frame (the window is grabbed at each X DAMAGE)
#   settled          the screen quiet for QUIET_MS and the program's processes
#                    (on its own session bus) at most 50 ms CPU a second for 2 s
#   peak memory      the program's maximum resident set
# Medians per program and set, then Glyphora's ratios to the others and each
# program's growth from the first set to the second. The frames behind the
# last run's figures stay in BUILD_DIR/sidebyside-frames/SET-PROGRAM/ as PNG
# (settled.png, last-differing.png: the last frame before the settled one).
#
# Programs: Glyphora; barelist (a bare Qt list view, the yardstick); and where
# installed gnome-font-viewer and font-manager. Those two are only for this
# comparison (scripts/setup.sh bench installs them); never a dependency of
# Glyphora.
#
#   bench/sidebyside.sh [-b BUILD_DIR] [-n FONT_FILES] [-N FAMILIES] [-r RUNS]
#                       [-q QUIET_MS] [-o RESULTS_FILE | -o -]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${GLYPHORA_BUILD_DIR:-$here/build}
files=0 families=10000 runs=5 quiet=1500 out=$here/bench/RESULTS.md
while getopts "b:n:N:r:q:o:h" opt; do
  case $opt in
    b) build=$OPTARG ;;
    n) files=$OPTARG ;;
    N) families=$OPTARG ;;
    r) runs=$OPTARG ;;
    q) quiet=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done

for tool in Xvfb fc-cache fc-list; do
  command -v "$tool" >/dev/null || { echo "sidebyside: $tool is missing (scripts/setup.sh bench installs it)" >&2; exit 1; }
done
cmake --build "$build" --target glyphora barelist xsettle >/dev/null ||
  { echo "sidebyside: cannot build glyphora, barelist and xsettle in $build" >&2; exit 1; }
find_bin() { for d in "$build/bench" "$build"; do [ -x "$d/$1" ] && { echo "$d/$1"; return; }; done; }
glyphora=$(find_bin glyphora) barelist=$(find_bin barelist) xsettle=$(find_bin xsettle)

work=$(mktemp -d /tmp/glyphora-sidebyside.XXXXXX)
cleanup() {
  xwatch_stop
  rm -rf "$work"
}
trap cleanup EXIT

# --- the first font set: the first FONT_FILES installed files in name order, or all
mkdir -p "$work/fonts" "$work/fc-cache"
mapfile -t all < <(find /usr/share/fonts -type f \( -name '*.ttf' -o -name '*.otf' -o -name '*.ttc' \
                   -o -name '*.pfb' -o -name '*.t1' \) | LC_ALL=C sort)
((files > 0 && files < ${#all[@]})) && all=("${all[@]:0:files}")
for i in "${!all[@]}"; do ln -s "${all[$i]}" "$work/fonts/$i-${all[$i]##*/}"; done
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$work/fonts</dir>
  <cachedir>$work/fc-cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
CONF
set_labels=("installed files") set_confs=("$work/fonts.conf")
# --- the second: generated families, with the installed fonts among them
if ((families > 0)); then
  if conf=$(/usr/bin/python3 "$here/bench/fontset.py" "$build/bench-fonts" "$families"); then
    set_labels+=("$families families") set_confs+=("$conf")
  else
    echo "sidebyside: no $families-family set (python3-fonttools?)" >&2
  fi
fi

. "$here/bench/xwatch.sh"
xwatch_home "$work"

# What each set holds, as fontconfig and as Qt count it.
describe() { # conf -> "files faces fc_families qt_families"
  local conf=$1
  FONTCONFIG_FILE=$conf fc-cache >/dev/null 2>&1 || true
  echo "$(FONTCONFIG_FILE=$conf fc-list --format '%{file}\n' | sort -u | wc -l)" \
    "$(FONTCONFIG_FILE=$conf fc-list --format '%{file}:%{index}\n' | sort -u | wc -l)" \
    "$(FONTCONFIG_FILE=$conf fc-list --format '%{family}\n' | tr ',' '\n' | sort -u | wc -l)" \
    "$(FONTCONFIG_FILE=$conf QT_QPA_PLATFORM=offscreen "$barelist" --count 2>/dev/null || echo '?')"
}
declare -a set_desc set_names
for s in "${!set_confs[@]}"; do
  set_desc[$s]=$(describe "${set_confs[$s]}")
  # A set goes by the family count fontconfig gives it.
  read -r _ _ nfc _ <<<"${set_desc[$s]}"
  set_names[$s]="$(sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$nfc") families"
done

# --- the programs
names=(Glyphora "bare Qt list view") cmds=("$glyphora" "$barelist")
if command -v gnome-font-viewer >/dev/null; then names+=("GNOME Fonts"); cmds+=(gnome-font-viewer); fi
if command -v font-manager >/dev/null; then names+=("Font Manager"); cmds+=(font-manager); fi
frames=$build/sidebyside-frames

run_once() { # command, frames dir or ""
  xwatch_run "$xsettle" "${2:-}" -q "$quiet" -t 90000 -- "$1"
}

# results[SET,PROGRAM]: one line per run.
declare -A results
for s in "${!set_confs[@]}"; do
  export FONTCONFIG_FILE=${set_confs[$s]}
  read -r nfiles nfaces nfc nqt <<<"${set_desc[$s]}"
  echo "Font set ${set_labels[$s]}: $nfiles files, $nfaces faces, $nfc fontconfig families, $nqt Qt families" >&2
  # Each program's own caches (Font Manager's database) start afresh per set.
  rm -rf "$XDG_CACHE_HOME/font-manager" "$XDG_DATA_HOME/font-manager"
  for p in "${!cmds[@]}"; do run_once "${cmds[$p]}" >/dev/null; done # warm caches, not counted
  for r in $(seq "$runs"); do
    for p in "${!cmds[@]}"; do
      keep=
      ((r == runs)) && command -v convert >/dev/null && keep="$frames/$s-${names[$p]// /-}"
      line=$(run_once "${cmds[$p]}" "$keep")
      echo "run $r ${set_labels[$s]} ${names[$p]}: $line" >&2
      # Columns: mapped, own faces drawn, settled, peak memory.
      results[$s,$p]+="$(awk '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
        printf "%s %s %s %s\n", v["mapped_ms"] == "" ? -1 : v["mapped_ms"], v["drawn_ms"] == "" ? -1 : v["drawn_ms"],
               v["settled_ms"] == "" ? -1 : v["settled_ms"], v["peak_rss_kb"] == "" ? -1 : v["peak_rss_kb"] }' <<<"$line")"$'\n'
    done
  done
done

# Median of one column over the runs that reached it (-1 = never).
median() { # set, program, column
  printf '%s' "${results[$1,$2]}" | awk -v c="$3" '$c >= 0 { print $c }' | sort -n |
    awk '{ v[NR] = $1 } END { if (NR == 0) print -1; else if (NR % 2) print v[(NR + 1) / 2];
                              else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
fmt_s() { awk -v v="$1" 'BEGIN { if (v < 0) print "—"; else printf "%.2f s", v / 1000 }'; }
fmt_mb() { awk -v v="$1" 'BEGIN { if (v < 0) print "—"; else printf "%.0f MB", v / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a <= 0 || b <= 0) print "—"; else printf "%.2f", a / b }'; }

last=$((${#set_confs[@]} - 1))
table=$(
  echo "| program | font set | window mapped | own faces drawn | settled | peak memory | settled runs |"
  echo "|---|---|---|---|---|---|---|"
  for p in "${!cmds[@]}"; do
    for s in "${!set_confs[@]}"; do
      m=$(median "$s" "$p" 1) d=$(median "$s" "$p" 2) st=$(median "$s" "$p" 3) k=$(median "$s" "$p" 4)
      ok=$(printf '%s' "${results[$s,$p]}" | awk '$3 >= 0' | wc -l)
      echo "| ${names[$p]} | ${set_names[$s]} | $(fmt_s "$m") | $(fmt_s "$d") | $(fmt_s "$st") | $(fmt_mb "$k") | $ok of $runs |"
    done
  done
  echo
  for s in "${!set_confs[@]}"; do
    gd=$(median "$s" 0 2) gs=$(median "$s" 0 3) gk=$(median "$s" 0 4)
    for p in "${!cmds[@]}"; do
      ((p == 0)) && continue
      echo "- ${set_names[$s]}: Glyphora / ${names[$p]}: own faces drawn $(ratio "$gd" "$(median "$s" "$p" 2)"), settled $(ratio "$gs" "$(median "$s" "$p" 3)"), peak memory $(ratio "$gk" "$(median "$s" "$p" 4)")"
    done
  done
  if ((last > 0)); then
    for p in "${!cmds[@]}"; do
      echo "- growth, ${set_names[$last]} / ${set_names[0]}: ${names[$p]} own faces drawn $(ratio "$(median "$last" "$p" 2)" "$(median 0 "$p" 2)"), settled $(ratio "$(median "$last" "$p" 3)" "$(median 0 "$p" 3)"), peak memory $(ratio "$(median "$last" "$p" 4)" "$(median 0 "$p" 4)")"
    done
  fi
)
echo "$table"

if [ "$out" != - ]; then
  # What follows the start-up table in the file (other figures) stays.
  marker='<!-- end of the side-by-side table -->'
  rest=
  [ -f "$out" ] && rest=$(awk -v m="$marker" 'found { print } $0 == m { found = 1 }' "$out")
  {
    echo "# Start-up side by side"
    echo
    echo "Measured by \`bench/sidebyside.sh -r $runs -q $quiet$( ((files > 0)) && echo " -n $files")$( ((families != 10000)) && echo " -N $families")\` on $(date -u +%Y-%m-%d), $(nproc) CPUs,"
    echo "Xvfb 1280×1024×24 without window manager, warm caches, medians of $runs runs taken in turn."
    for s in "${!set_confs[@]}"; do
      read -r nfiles nfaces nfc nqt <<<"${set_desc[$s]}"
      echo "Font set \"${set_labels[$s]}\": $nfiles font files, $nfaces faces, $nfc fontconfig family names,"
      echo "$nqt family names as Qt reports them (what Glyphora and the bare list show)."
    done
    ((last > 0)) && echo "The generated set: bench/fontset.py, Latin subsets of the installed fonts under new names, one file each, beside the installed fonts, with the system's conf.d rules."
    echo "Mapped: the first top-level window mapped. Own faces drawn: from then on every grab of the"
    echo "window (taken at each X DAMAGE in it) equals the settled frame. Settled: the later of the last"
    echo "screen change (carets ignored) and the time from which the program's processes, with its"
    echo "session bus and what that started, used at most 50 ms CPU in any second; ${quiet} ms without a"
    echo "screen change and 2 s at that CPU are waited for. Peak memory: the program's maximum resident set."
    echo "The machine was shared with other work while this ran: figures move between runs."
    echo "Versions (Debian): $(dpkg-query -W -f '${Package} ${Version}, ' libqt6widgets6 gnome-font-viewer \
      font-manager 2>/dev/null | sed 's/, $//')."
    echo "Goals: settled at most 1/5 of GNOME Fonts' and 1.5 times the bare list's; peak memory at most 1/3"
    echo "of GNOME Fonts'; with $families families settled at most 0.15 of Font Manager's, and at most"
    echo "twice Glyphora's own figure on the first set."
    echo
    echo "$table"
    echo
    echo "$marker"
    if [ -n "$rest" ]; then printf '%s\n' "$rest"; fi
  } >"$out"
  echo "Written to $out" >&2
fi
