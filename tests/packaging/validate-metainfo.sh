#!/usr/bin/env bash
# The configured AppStream metainfo validates and names this build's id,
# desktop entry, release and UI language.
#   validate-metainfo.sh METAINFO APP_ID VERSION
set -euo pipefail
. "$(dirname "$0")/common.sh"
file=$1 app=$2 version=$3
appstreamcli validate --no-net --pedantic "$file" || fail "appstreamcli validate"
python3 - "$file" "$app" "$version" <<'PY' || fail "metainfo content"
import sys
import xml.etree.ElementTree as ET
path, app, version = sys.argv[1:]
root = ET.parse(path).getroot()
problems = []
def expect(what, got, want):
    if got != want:
        problems.append(f"{what}: {got!r}, expected {want!r}")
expect("id", root.findtext("id"), app)
expect("launchable", root.findtext("launchable[@type='desktop-id']"), app + ".desktop")
releases = root.findall("releases/release")
expect("newest release", releases[0].get("version") if releases else None, version)
expect("German UI declared", "de" in [l.text for l in root.findall("languages/lang")], True)
rating = root.find("content_rating")
expect("content rating", None if rating is None else rating.get("type"), "oars-1.1")
expect("screenshot", bool(root.findtext("screenshots/screenshot/image")), True)
for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
echo "metainfo ok"
