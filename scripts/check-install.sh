#!/usr/bin/env bash
# Installs a built tree into a scratch DESTDIR and checks what lands there: the file list,
# the desktop entry and the AppStream metadata through their validators, and the installed
# programs running. Then builds the Debian package and checks its contents and fields.
# Usage: check-install.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check-install.sh BUILD_DIR}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

expected=$(cat <<'LIST'
usr/bin/Corvane
usr/bin/corvane-cli
usr/share/applications/org.corvane.Corvane.desktop
usr/share/doc/corvane/LICENSE
usr/share/doc/corvane/README.md
usr/share/doc/corvane/copyright
usr/share/icons/hicolor/128x128/apps/org.corvane.Corvane.png
usr/share/icons/hicolor/16x16/apps/org.corvane.Corvane.png
usr/share/icons/hicolor/256x256/apps/org.corvane.Corvane.png
usr/share/icons/hicolor/32x32/apps/org.corvane.Corvane.png
usr/share/icons/hicolor/48x48/apps/org.corvane.Corvane.png
usr/share/icons/hicolor/64x64/apps/org.corvane.Corvane.png
usr/share/icons/hicolor/scalable/apps/org.corvane.Corvane.svg
usr/share/man/man1/Corvane.1.gz
usr/share/man/man1/corvane-cli.1.gz
usr/share/metainfo/org.corvane.Corvane.metainfo.xml
LIST
)
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$(echo "$expected" | LC_ALL=C sort)" ]; then
    echo "The installed files are not the expected ones:" >&2
    diff <(echo "$expected" | LC_ALL=C sort) <(echo "$actual") >&2 || true
    exit 1
fi

desktop-file-validate "$root/usr/share/applications/org.corvane.Corvane.desktop"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/org.corvane.Corvane.metainfo.xml"
for size in 16 32 48 64 128 256; do
    file "$root/usr/share/icons/hicolor/${size}x${size}/apps/org.corvane.Corvane.png" |
        grep -q "PNG image data, $size x $size" || { echo "icon $size is not ${size}x${size}" >&2; exit 1; }
done
# Read as a fresh system reads them too: in the C locale man renders on the ASCII device,
# where a glyph with no ASCII form is a warning.
for page in Corvane corvane-cli; do
    for locale in C C.UTF-8; do
        env -i PATH=/usr/bin:/bin LC_ALL=$locale \
            man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null | (! grep .) ||
            { echo "manual page $page has warnings in the $locale locale" >&2; exit 1; }
    done
done
# The version as the project states it, without the patch level.
full=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
version=${full%.*}
[ "$(env -u DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/Corvane" --version)" = "Corvane $version" ]
[ "$(env -u DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/corvane-cli" --version)" = "corvane-cli $version" ]
# corvane-cli needs no Qt Widgets; installed, it still finds the viewer that draws the window.
if ldd "$root/usr/bin/corvane-cli" | grep -q libQt6Widgets; then
    echo "corvane-cli links Qt Widgets" >&2
    exit 1
fi
mkdir "$root/level"
"$build/tools/MakeSampleLevel" "$root/level" >/dev/null
env -u DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/corvane-cli" render "$root/level" --segment 0,0 \
    -o "$root/window.png"
file "$root/window.png" | grep -q 'PNG image data, 929 x 549' ||
    { echo "the installed corvane-cli did not draw the window" >&2; exit 1; }
echo "install: $(echo "$actual" | wc -l) files, validators passed"

(cd "$build" && cpack -G DEB >"$root/cpack.log" 2>&1) || { cat "$root/cpack.log" >&2; exit 1; }
deb=$(ls "$build"/corvane_"$full"_*.deb)
dpkg-deb -I "$deb" >"$root/fields"
dpkg-deb -c "$deb" >"$root/contents"
grep -q '^ Package: corvane$' "$root/fields"
grep -q "^ Version: $full\$" "$root/fields"
grep -Eq '^ Depends: .*libqt6widgets6' "$root/fields"
grep -Eq '^ Depends: .*fonts-liberation' "$root/fields"
grep -q '^ Recommends: qt6-wayland$' "$root/fields"
for f in ./usr/bin/Corvane ./usr/bin/corvane-cli ./usr/share/applications/org.corvane.Corvane.desktop \
         ./usr/share/metainfo/org.corvane.Corvane.metainfo.xml ./usr/share/doc/corvane/copyright; do
    grep -q " $f\$" "$root/contents" || { echo "the package lacks $f" >&2; exit 1; }
done
echo "package: $(basename "$deb"), $(grep -c ' \./' "$root/contents") entries"
grep -E '^ (Depends|Recommends):' "$root/fields"
