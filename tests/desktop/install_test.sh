#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR under /usr and checks what a desktop expects there.
set -uo pipefail
source "$(dirname "$0")/check.sh"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR="$root" cmake --install "$BUILD_DIR" --prefix /usr >"$root.log" 2>&1 || { cat "$root.log"; exit 1; }
rm -f "$root.log"
usr="$root/usr"

for f in bin/vora bin/vora-service "$LIBDIR/vora/libapp.so" \
         "share/applications/$APP_ID.desktop" "share/metainfo/$APP_ID.metainfo.xml" \
         lib/systemd/system/vora-service@.service lib/sysusers.d/vora-service.conf; do
  expect_file "$usr/$f"
done
expect_file "$root/etc/vora/service.json"
for exe in bin/vora bin/vora-service; do [ -x "$usr/$exe" ] || fail "$exe is not executable"; done

# Every icon size, painted at that size.
for s in $ICON_SIZES; do
  png="$usr/share/icons/hicolor/${s}x${s}/apps/$APP_ID.png"
  if [ -f "$png" ]; then
    [ "$(png_size "$png")" = "${s}x${s}" ] || fail "$png is $(png_size "$png")"
  else
    fail "missing $png"
  fi
done

# The scalable icon is the painted one's picture: drawn at 256 px, the two differ only along
# edges (the painted strokes keep their width at every size).
svg="$usr/share/icons/hicolor/scalable/apps/$APP_ID.svg"
if [ -f "$svg" ]; then
  if rsvg-convert -w 256 -h 256 "$svg" -o "$root/scalable.png"; then
    rmse=$(compare -metric RMSE "$root/scalable.png" "$usr/share/icons/hicolor/256x256/apps/$APP_ID.png" null: 2>&1 |
           grep -oP '\(\K[0-9.e-]+')
    awk -v e="$rmse" 'BEGIN { exit !(e != "" && e < 0.025) }' ||
      fail "the scalable icon is not the painted one's picture (RMSE '$rmse')"
  else
    fail "rsvg-convert cannot draw $svg"
  fi
else
  fail "missing $svg"
fi

# The desktop entry, the icon and the AppStream component name each other.
desktop="$usr/share/applications/$APP_ID.desktop"
metainfo="$usr/share/metainfo/$APP_ID.metainfo.xml"
expect_has "desktop entry" "$(cat "$desktop")" "Icon=$APP_ID"
expect_has "metainfo" "$(cat "$metainfo")" "<id>$APP_ID</id>"
expect_has "metainfo" "$(cat "$metainfo")" "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>"
expect_has "metainfo" "$(cat "$metainfo")" "<release version=\"$VERSION\""
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate says: $out"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"

# The unit starts the installed service.
expect_has "service unit" "$(cat "$usr/lib/systemd/system/vora-service@.service")" "ExecStart=/usr/bin/vora-service serve"

# Fonts fetched by the setup script travel with the program.
fonts=$(grep -oP '^VORA_FONT_SOURCE_DIR:PATH=\K.*' "$BUILD_DIR/CMakeCache.txt")
for ttf in "$fonts"/*.ttf; do
  [ -e "$ttf" ] && expect_file "$usr/share/vora/fonts/$(basename "$ttf")"
done

# The installed program loads its library from the install, not from the build tree.
lib=$(ldd "$usr/bin/vora" | awk '/libapp\.so/ {print $3}')
[ "$(realpath -m "$lib")" = "$(realpath "$usr/$LIBDIR/vora/libapp.so")" ] || fail "vora loads libapp.so from '$lib'"
version=$(env -u LD_LIBRARY_PATH "$usr/bin/vora" --version 2>&1) || fail "installed vora does not start: $version"
expect_has "vora --version" "$version" "$VERSION"

finish
