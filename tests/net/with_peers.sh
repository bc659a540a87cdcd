#!/usr/bin/env bash
# Runs a test command with the loopback peers of tests/net/peers.py beside it. The peers are Linux
# programs, so this host side starts them (a Windows program under Wine cannot reliably start and
# watch a Linux process) and hands their ports to the test through the environment, which Wine
# passes on to the Windows program:
#   NOLVY_NET_FRAME_PORT   the framed-message peer
#   NOLVY_NET_HTTP_PORT    the HTTP server
# The peers end with this script, whatever the test's result.
#   with_peers.sh COMMAND...    e.g. with_peers.sh tools/wine-run.sh build/win64/tests/net/test_net_win32.exe
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nolvy-net-peers.XXXXXX")
python3 "$here/peers.py" "$scratch/files" >"$scratch/ports" 2>"$scratch/log" </dev/null &
peers=$!
trap 'kill "$peers" 2>/dev/null; wait "$peers" 2>/dev/null; rm -rf "$scratch"' EXIT
ports=
for _ in $(seq 600); do
  read -r ports <"$scratch/ports" || true
  [ -n "$ports" ] && break
  kill -0 "$peers" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$ports" ]; then
  echo "with_peers: the loopback peers did not start:" >&2
  cat "$scratch/log" >&2
  exit 1
fi
read -r NOLVY_NET_FRAME_PORT NOLVY_NET_HTTP_PORT <<<"$ports"
export NOLVY_NET_FRAME_PORT NOLVY_NET_HTTP_PORT
set +e
"$@"
rc=$?
[ -s "$scratch/log" ] && { echo "with_peers: the peers said:" >&2; cat "$scratch/log" >&2; }
exit $rc
