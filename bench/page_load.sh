#!/usr/bin/env bash
# The first page load against a plain static server of the same files.
#
#   bash bench/page_load.sh [--runs N]
#
# Starts `nuvra -dev-server` with a temporary home (a small one: /usr/share/doc and
# /usr/include copied in)
# and python3's http.server over ui/dist, both on loopback, and runs bench/page_load.mjs:
# headless chromium (Debian's, through playwright-core from ui/node_modules) loads each
# page N times (default 15) with an empty cache and once more warm, interleaved, while the
# home is fresh (the welcome page). Then the home is scanned through the API, and loopback
# transfers are timed raw against compressing the tree reply.
# Everything it starts is ended by pid.
set -euo pipefail

cd "$(dirname "$0")/.."
. bench/lib.sh
BUILD=${BUILD:-build}
RUNS=15
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    *) echo "usage: bash bench/page_load.sh [--runs N]" >&2; exit 2 ;;
  esac
done
BIN=$(nuvra_binary node python3 curl)
[ -x /usr/bin/chromium ] || { echo "page load: skipped (chromium is missing; scripts/setup.sh --tests installs it)"; exit 0; }
[ -d ui/node_modules/playwright-core ] || { echo "page load: skipped (run npm ci in ui/)"; exit 0; }

work=$(mktemp -d "${TMPDIR:-/tmp}/nuvra-pageload-XXXXXX")
started=()
cleanup() {
  for p in "${started[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

home=$work/home
mkdir -p "$home/Documents" "$home/src"
cp -r /usr/share/doc "$home/Documents/doc" 2>/dev/null || true
cp -r /usr/include "$home/src/include" 2>/dev/null || true

wait_for() {  # wait_for COMMAND... : up to 20 s
  local end=$((SECONDS + 20))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

start_dev_server "$BIN" "$home" "$work/dev.out" || exit 1
started+=("$DEV_PID")
port=$DEV_PORT token=$DEV_TOKEN

sport=$(free_port)
python3 -m http.server "$sport" --bind 127.0.0.1 --directory ui/dist >"$work/static.out" 2>&1 &
started+=("$!")
wait_for curl -sf "http://127.0.0.1:$sport/"

# The page first, on the fresh home (the welcome page: no scan to draw, so both servers'
# pages do the same work), then the API after a scan.
node bench/page_load.mjs "http://localhost:$port/" "http://127.0.0.1:$sport/" "$RUNS" "" "$token"
curl -s -H "Authorization: Bearer $token" -X POST -d '{}' "http://127.0.0.1:$port/api/scan" >/dev/null
wait_for bash -c "curl -s -H 'Authorization: Bearer $token' http://127.0.0.1:$port/api/status | grep -q '\"status\":\"done\"'"
node bench/page_load.mjs "http://localhost:$port/" "http://127.0.0.1:$sport/" 0 "http://127.0.0.1:$port/api/tree" "$token"
