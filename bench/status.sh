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
. bench/lib.sh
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
start_dev_server "$BUILD/nuvra" "$tmp/home" "$tmp/out" || exit 1
pid=$DEV_PID port=$DEV_PORT token=$DEV_TOKEN
echo "nuvra pid $pid on port $port"
"$BUILD/bench/nuvra_status_bench" "$port" $token --pid "$pid" "$@"
