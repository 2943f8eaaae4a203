#!/usr/bin/env bash
# The nginx configuration in deploy/ is accepted by the nginx this system ships, as an operator
# would install it (included from the http block), with a throwaway certificate in place of the
# real one.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
conf="$here/../../deploy/nginx-vora.conf"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=api.vora.example \
  -keyout "$dir/privkey.pem" -out "$dir/fullchain.pem" 2>/dev/null
sed -e "s#/etc/vora/tls/#$dir/#g" "$conf" > "$dir/vora.conf"
grep -q "$dir/fullchain.pem" "$dir/vora.conf"
cat > "$dir/nginx.conf" <<CONF
pid $dir/nginx.pid;
error_log $dir/error.log;
events {}
http {
  access_log off;
  include $dir/vora.conf;
}
CONF
/usr/sbin/nginx -t -q -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log"
echo "nginx accepts deploy/nginx-vora.conf"
