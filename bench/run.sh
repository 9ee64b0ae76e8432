#!/usr/bin/env bash
# Runs every benchmark of a finished build and prints the figures as a table.
# Builds nothing.   bench/run.sh BUILD_DIR
# Start-up is measured on its own Xvfb with a window manager
# (tests/support/run-x11.sh), from outside the real program.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Inside the X server: one row per font set.
if [ "${1:-}" = --startup-rows ]; then
  b=$2 tmp=$3
  declare -A median_of
  # bench_startup's line: "runs=5 median_ms=190 ... peak_rss_kb=53248"; only
  # these keys with whole numbers are taken, anything else is a failed run.
  startup_keys=(median_ms min_ms max_ms first_ms peak_rss_kb)
  declare -A fig
  parse() { # line; fills fig[], fails unless every key came with a number
    local kv words
    fig=()
    read -r -a words <<<"$1"
    for kv in "${words[@]}"; do
      [[ $kv =~ ^([a-z_]+)=([0-9]+)$ ]] && fig[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
    done
    for kv in "${startup_keys[@]}"; do [ -n "${fig[$kv]:-}" ] || return 1; done
  }
  row() { # label, fonts.conf or "" for the machine's own configuration
    local label=$1 conf=$2 items out
    if [ -n "$conf" ]; then export FONTCONFIG_FILE=$conf; else unset FONTCONFIG_FILE; fi
    # Start-up first: with a private set, its first run builds the font cache.
    if out=$("$b/bench_startup" --runs 5 --timeout 120 -- "$b/../glyphora" 2>"$tmp/startup.err") &&
       parse "$out"; then
      items=$(QT_QPA_PLATFORM=offscreen "$b/bench_fontcount" 2>/dev/null || echo "?")
      median_of[$label]=${fig[median_ms]}
      printf '  %-28s %6s %9s %7s %7s %10s %12s %10s\n' "$label" "$items" "${fig[median_ms]} ms" \
        "${fig[min_ms]}" "${fig[max_ms]}" "${fig[first_ms]} ms" "${fig[first_mapped_ms]:-?} ms" \
        "$((fig[peak_rss_kb] / 1024)) MiB"
    else
      printf '  %-28s failed: %s\n' "$label" "$(tr '\n' ' ' <"$tmp/startup.err") ${out:-}"
    fi
  }
  printf '  %-28s %6s %9s %7s %7s %10s %12s %10s\n' "font set" "items" "median" "min" "max" "first run" \
    "1st window" "peak RSS"
  row "DejaVu only (private)" "$tmp/dejavu.conf"
  row "this machine's own fonts" ""
  [ -f "$tmp/large.conf" ] && row "Noto core+extra (private)" "$tmp/large.conf"
  own="this machine's own fonts" many="10,000 families (generated)"
  if [ -f "$tmp/fontset.conf" ]; then
    row "$many" "$(cat "$tmp/fontset.conf")"
    # The same set with a cache fontconfig must build first: the first run.
    sed "s#<cachedir>.*</cachedir>#<cachedir>$tmp/cold-cache</cachedir>#" "$(cat "$tmp/fontset.conf")" \
      >"$tmp/cold.conf"
    row "10,000, cache cold first" "$tmp/cold.conf"
    awk -v a="${median_of[$many]:-}" -v b="${median_of[$own]:-}" 'BEGIN {
      if (a > 0 && b > 0) printf "  growth: 10,000 families / own fonts %.2f (target: at most 2)\n", a / b }'
  fi
  exit 0
fi

build=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
b=$build/bench
for exe in bench_fill bench_printerfonts bench_fontcount bench_facevet; do
  [ -x "$b/$exe" ] || { echo "bench/run.sh: $b/$exe is missing: build first" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# QtTest's CSV lines: "function","tag","metric",value,total,iterations
qtbench() { # output file, program, args...
  local out=$1; shift
  if ! "$@" -csv >"$out" 2>"$out.err"; then
    echo "bench/run.sh: $(basename "$1") failed:" >&2
    cat "$out" "$out.err" >&2
  fi
}
figure() { # file, function, tag
  awk -F, -v f="\"$2\"" -v t="\"$3\"" '$1 == f && $2 == t { printf "%.1f ms", $4; found = 1 }
    END { if (!found) printf "n/a" }' "$1"
}

qtbench "$tmp/fill.csv" "$b/bench_fill" -median 5
qtbench "$tmp/printer.csv" "$b/bench_printerfonts"

echo "Glyphora benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, build $build"
echo
echo "Catalogue fill (InsertSorted + FillFontList, median of 5)"
printf '  %-56s %s\n' "1,000 names" "$(figure "$tmp/fill.csv" fill 1000)"
printf '  %-56s %s\n' "10,000 names (target: at most 100 ms)" "$(figure "$tmp/fill.csv" fill 10000)"
printf '  %-56s %s\n' "1,000 names, with the repaint after it" "$(figure "$tmp/fill.csv" fillAndPaint 1000)"
printf '  %-56s %s\n' "10,000 names, with the repaint after it" "$(figure "$tmp/fill.csv" fillAndPaint 10000)"
echo
echo "Printer font table (PrinterFontNames, one call)"
printf '  %-56s %s\n' "private cupsd, default queue (cups-pdf PPD)" "$(figure "$tmp/printer.csv" printerFontNames "default queue")"
printf '  %-56s %s\n' "socket where nobody listens" "$(figure "$tmp/printer.csv" printerFontNames "nobody listens")"
printf '  %-56s %s\n' "socket that accepts and never answers (bound: ~2 s)" "$(figure "$tmp/printer.csv" printerFontNames "never answers")"
echo

# 10,000 installed families made from the installed fonts (bench/fontset.py);
# built once into the build directory.
if command -v /usr/bin/python3 >/dev/null &&
   conf=$(/usr/bin/python3 "$here/bench/fontset.py" "$build/bench-fonts" 10000 2>"$tmp/fontset.err"); then
  echo "$conf" >"$tmp/fontset.conf"
else
  echo "(no 10,000-family set: $(tail -n1 "$tmp/fontset.err"); needs python3-fonttools)"
fi
[ -f "$tmp/fontset.conf" ] && export GLYPHORA_FONTSET_CONF=$(cat "$tmp/fontset.conf")
"$here/bench/perffigures.sh" "$b" # scrolling, restyling, faces loaded
echo

# The face check, in this process and through the helper, on two font sets.
vetrow() { # label, fonts.conf or "" for the machine's own
  local label=$1 out
  if [ -n "$2" ]; then out=$(FONTCONFIG_FILE=$2 "$b/bench_facevet" 400 2>&1); else out=$("$b/bench_facevet" 400 2>&1); fi
  printf '  %-30s %s\n' "$label" "$(echo "$out" | tr '\n' ' ')"
}
{
  echo '<?xml version="1.0"?><fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>'
  echo "<cachedir>$tmp/vet.cache</cachedir></fontconfig>"
} >"$tmp/vet-dejavu.conf"
echo "Face check before Qt draws a face (CPU time per family, all its styles; up to 400 families)"
vetrow "DejaVu only (private)" "$tmp/vet-dejavu.conf"
vetrow "this machine's own fonts" ""
echo

# One renderer through every family in the four styles: its memory and the
# time a row takes, early against late (bench_longsession; 50,000 families:
# run it by hand with that set's FONTCONFIG_FILE).
if [ -x "$b/bench_longsession" ]; then
  echo "A long session: one renderer through every family, a row at a time"
  echo "  this machine's own fonts"
  "$b/bench_longsession" 2>&1 | sed 's/^/    /'
  if [ -f "$tmp/fontset.conf" ]; then
    echo "  10,000 families (generated)"
    FONTCONFIG_FILE=$(cat "$tmp/fontset.conf") "$b/bench_longsession" 2>&1 | sed 's/^/    /'
  fi
  echo
fi

# The built-in character table, for desktops without a character map: until
# its characters are listed and its cells shown, and the window meanwhile.
if [ -x "$b/bench_chartable" ]; then
  echo "The built-in character table (bench_chartable)"
  "$b/bench_chartable" 2>&1 | grep -v propagateSizeHints | sed "s/^/    /"
  echo
fi

if [ ! -x "$b/bench_startup" ]; then
  echo "Start-up: bench_startup is missing from $b"
  exit 0
fi
# Font sets with their own caches: the first run builds the cache.
conf() { # file, dirs...
  local file=$1; shift
  {
    echo '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
    for d in "$@"; do [ -d "$d" ] && echo "<dir>$d</dir>"; done
    echo "<cachedir>$file.cache</cachedir></fontconfig>"
  } >"$file"
}
conf "$tmp/dejavu.conf" /usr/share/fonts/truetype/dejavu
if [ -d /usr/share/fonts/truetype/noto ]; then
  conf "$tmp/large.conf" /usr/share/fonts/truetype/noto /usr/share/fonts/opentype/noto \
    /usr/share/fonts/truetype/dejavu
fi
echo "Start-up of the real program to its first painted catalogue, under Xvfb + openbox"
echo "(exec to the first window pixels showing the light-red band; median of 5 after one"
echo " unmeasured first run, which for the private sets builds their font cache; items: the"
echo " catalogue's length; 1st window: when the first run had a window on the screen, a"
echo " stand-in while fontconfig builds its cache; peak RSS from /proc when the catalogue"
echo " shows, before Qt has read every installed font: sidebyside.sh has it settled)"
unset QT_QPA_PLATFORM
"$here/tests/support/run-x11.sh" "$here/bench/run.sh" --startup-rows "$b" "$tmp"
