#!/usr/bin/env bash
# Status latency of the dev server, alone and under hostile connection loads.
#
#   bash bench/status.sh [--samples N]
#
# Builds nuvra_status_bench, starts `nuvra -dev-server -no-open` ($BUILD/nuvra) with a
# temporary home on a free port, runs the bench against it (see bench/status_latency.cc for
# the cases) and stops the server by its pid.
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
ninja -C "$BUILD" nuvra nuvra_status_bench >/dev/null

tmp=$(mktemp -d /tmp/nuvra-status-bench.XXXXXX)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/home"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
HOME=$tmp/home "$BUILD/nuvra" -dev-server -no-open -port "$port" >"$tmp/out" 2>&1 &
pid=$!
for _ in $(seq 200); do grep -q 'UI:' "$tmp/out" && break; sleep 0.05; done
ui=$(grep -o 'http://localhost:[0-9]*[^ ]*' "$tmp/out" | head -1)
port=$(sed -E 's|http://localhost:([0-9]+).*|\1|' <<<"$ui")
token=$(sed -nE 's|.*[?&]token=([0-9a-f]+).*|\1|p' <<<"$ui")
echo "nuvra pid $pid on port $port"
"$BUILD/bench/nuvra_status_bench" "$port" $token --pid "$pid" "$@"
