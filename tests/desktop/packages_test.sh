#!/usr/bin/env bash
# Builds the two Debian packages and reads them back: files, dependencies, maintainer scripts.
set -uo pipefail
source "$(dirname "$0")/check.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Uncompressed: a sanitised build's programs are large, and compression is not what is checked.
(cd "$out" && cpack -G DEB -D CPACK_DEBIAN_COMPRESSION_TYPE=none --config "$BUILD_DIR/CPackConfig.cmake" \
   -B "$out" >cpack.log 2>&1) \
  || { cat "$out/cpack.log"; exit 1; }
app=$(ls "$out"/vora_*.deb 2>/dev/null | head -1)
svc=$(ls "$out"/vora-service_*.deb 2>/dev/null | head -1)
[ -n "$app" ] || { fail "no vora package in: $(ls "$out")"; finish; }
[ -n "$svc" ] || { fail "no vora-service package in: $(ls "$out")"; finish; }

# package | path in its contents (dpkg-deb -c) | or not (!path: must not be there)
contents=(
  "$app|./usr/bin/vora"
  "$app|./usr/$LIBDIR/vora/libapp.so"
  "$app|./usr/share/applications/$APP_ID.desktop"
  "$app|./usr/share/metainfo/$APP_ID.metainfo.xml"
  "$app|./usr/share/icons/hicolor/512x512/apps/$APP_ID.png"
  "$app|./usr/share/icons/hicolor/16x16/apps/$APP_ID.png"
  "$app|./usr/share/icons/hicolor/scalable/apps/$APP_ID.svg"
  "$app|!./usr/bin/vora-service"
  "$svc|./usr/bin/vora-service"
  "$svc|./usr/lib/systemd/system/vora-service@.service"
  "$svc|./usr/lib/sysusers.d/vora-service.conf"
  "$svc|./etc/vora/service.json"
  "$svc|!./usr/bin/vora"
)
declare -A listing
listing[$app]=$(dpkg-deb -c "$app" | awk '{print $6}')
listing[$svc]=$(dpkg-deb -c "$svc" | awk '{print $6}')
for row in "${contents[@]}"; do
  pkg=${row%%|*} path=${row#*|}
  if [[ $path == !* ]]; then
    grep -qxF -- "${path#!}" <<<"${listing[$pkg]}" && fail "$(basename "$pkg") holds ${path#!}"
  else
    grep -qxF -- "$path" <<<"${listing[$pkg]}" || fail "$(basename "$pkg") lacks $path"
  fi
done

# package | field or file of the control archive (dpkg-deb -I) | text it holds
control=(
  "$app|control|Package: vora"
  "$app|control|Version: $VERSION"
  "$app|control|Description: Khmer-first superapp for Cambodia"
  "$app|control|libqt6widgets6"
  "$app|control|qt6-qpa-plugins"
  "$app|control|fonts-khmeros"
  "$svc|control|Package: vora-service"
  "$svc|control|Description: Service behind the Vora superapp"
  "$svc|control|adduser"
  "$svc|conffiles|/etc/vora/service.json"
  "$svc|postinst|systemd-sysusers vora-service.conf"
  "$svc|postinst|adduser --system"
  "$svc|prerm|systemctl stop"
  "$svc|postrm|daemon-reload"
)
for row in "${control[@]}"; do
  IFS='|' read -r pkg part needle <<<"$row"
  text=$(dpkg-deb -I "$pkg" "$part" 2>&1) || { fail "$(basename "$pkg") has no $part"; continue; }
  expect_has "$(basename "$pkg") $part" "$text" "$needle"
done
# The app's library is its own: no package is asked to provide it.
dpkg-deb -I "$app" control | grep -q 'libapp' && fail "vora depends on a libapp package"
# The maintainer scripts run as programs.
for s in postinst prerm postrm; do
  dpkg-deb --ctrl-tarfile "$svc" | tar -tvf - "./$s" 2>/dev/null | grep -q '^-rwxr-xr-x' || fail "$s is not executable"
done

finish
