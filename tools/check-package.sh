#!/usr/bin/env bash
# Builds the Debian package from the install build and checks it: what it holds (and that no test
# rig is inside), lintian, and, as root, that it installs where hosts look, works there, and
# removes cleanly. Usage: check-package.sh INSTALL_BUILD_DIR DORVI_CHECK LV2_URI
set -euo pipefail
build=$1 check=$2 uri=$3
deb=dorvi_$(sed -n 's/^project (Dorvi VERSION \([0-9.]*\)$/\1/p' "$(dirname "$0")/../CMakeLists.txt")_$(dpkg --print-architecture).deb
fail() { echo "FAILED: $*"; exit 1; }

(cd "$build" && rm -f dorvi_*.deb && cpack -G DEB >/dev/null) || fail "cpack could not make the package"
[ -f "$build/$deb" ] || fail "no $deb in $build"
echo "made $deb"

# Exactly these files (the bundles' own resources aside), nothing of the tests or the hosting code.
expected="/usr/bin/dorvi
/usr/bin/dorvi-render
/usr/lib/lv2/DORVI.lv2/libDORVI.so
/usr/lib/lv2/DORVI.lv2/manifest.ttl
/usr/lib/lv2/DORVI.lv2/dsp.ttl
/usr/lib/lv2/DORVI.lv2/ui.ttl
/usr/lib/vst3/DORVI.vst3/Contents/x86_64-linux/DORVI.so
/usr/share/applications/dorvi.desktop
/usr/share/bash-completion/completions/dorvi-render
/usr/share/doc/dorvi/LICENSE
/usr/share/doc/dorvi/changelog.gz
/usr/share/doc/dorvi/copyright
/usr/share/icons/hicolor/scalable/apps/dorvi.svg
/usr/share/man/man1/dorvi-render.1.gz
/usr/share/man/man1/dorvi.1.gz"
files=$(dpkg-deb -c "$build/$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | grep -v '^/usr/lib/vst3/DORVI.vst3/Contents/Resources/' | sort)
diff <(echo "$expected" | sort) <(echo "$files") || fail "the package holds other files than expected (diff above: < expected, > found)"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$build/$deb" "$unpacked"
for binary in usr/bin/dorvi usr/bin/dorvi-render usr/lib/lv2/DORVI.lv2/libDORVI.so usr/lib/vst3/DORVI.vst3/Contents/x86_64-linux/DORVI.so; do
    # What only JUCE's hosting code, its assertion log and its leak detector put into a binary
    # (the last spelt in pieces: ctest reads its words as a failure).
    for text in VST3PluginFormat LV2PluginFormat "JUCE Assertion failure" "juce_Leaked""ObjectDetector"; do
        ! grep -qa "$text" "$unpacked/$binary" || fail "$binary carries test-build code ($(echo "$text" | cut -c1-12)...)"
    done
done
echo "file list and binaries as expected"

report=$(lintian "$build/$deb" 2>&1 | grep -v 'running with root privileges' || true)
if grep -qE '^[EW]: ' <<<"$report"; then
    echo "$report"
    fail "lintian reports errors or warnings"
fi
echo "lintian: no errors, no warnings"

if [ "$(id -u)" -ne 0 ]; then
    echo "not root: the package is not installed"
    exit 0
fi

if [ "$(dpkg-query -W -f='${Status}' dorvi 2>/dev/null)" = "install ok installed" ]; then
    fail "a dorvi package is installed already; this check installs and removes its own"
fi
trap 'apt-get remove --purge -y -qq dorvi >/dev/null 2>&1 || true; rm -rf "$unpacked"' EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$(cd "$build" && pwd)/$deb" >/dev/null || fail "apt-get cannot install $deb"
echo "installed"

# Hosts find it where they look, without being told.
# From an empty home: copies the user installed in ~/.lv2 or ~/.vst3 would hide the system ones.
emptyHome=$unpacked/home
mkdir "$emptyHome"
# (Read whole before searching: grep -q would stop reading, and lv2info end on a broken pipe.)
info=$(unset LV2_PATH; HOME=$emptyHome lv2info "$uri" 2>&1) || true
grep -qF "/usr/lib/lv2/DORVI.lv2/" <<<"$info" || fail "lv2info does not find the LV2 bundle in /usr/lib/lv2"
grep -qF "http://harrisonconsoles.com/lv2/inlinedisplay#interface" <<<"$info" \
    || fail "lv2info does not list Ardour's inline display among the LV2's extension data"
errors=$(mktemp)
HOME=$emptyHome "$check" /usr/lib/vst3/DORVI.vst3 >/dev/null 2>"$errors" || { cat "$errors"; fail "dorvi-check on /usr/lib/vst3/DORVI.vst3"; }
"$(dirname "$0")/whose-errors.sh" "$errors" || { rm -f "$errors"; fail "standard error is not empty (above)"; }
rm -f "$errors"
[ "$(dorvi-render --version)" = "dorvi-render $(dpkg-query -W -f='${Version}' dorvi)" ] || fail "dorvi-render --version"
man -w dorvi-render >/dev/null 2>&1 || [ -f /usr/share/man/man1/dorvi-render.1.gz ] || fail "no manual page"
grep -qF 'target\-lufs' <<<"$(zcat /usr/share/man/man1/dorvi-render.1.gz)" || fail "the manual page lacks the options"
bash -c 'shopt -s extglob; source /usr/share/bash-completion/completions/dorvi-render
         COMP_WORDS=(dorvi-render --tar); COMP_CWORD=1; _dorvi_render; [ "${COMPREPLY[*]}" = "--target-lufs" ]' \
    || fail "bash completion does not complete --tar"
echo "found by lv2info and dorvi-check in /usr/lib; dorvi-render, its manual page and completion work"

apt-get remove --purge -y -qq dorvi >/dev/null || fail "apt-get cannot remove dorvi"
trap 'rm -rf "$unpacked"' EXIT
for path in /usr/lib/vst3/DORVI.vst3 /usr/lib/lv2/DORVI.lv2 /usr/bin/dorvi /usr/bin/dorvi-render /usr/share/doc/dorvi; do
    [ ! -e "$path" ] || fail "$path is left after removing the package"
done
echo "removed cleanly"
