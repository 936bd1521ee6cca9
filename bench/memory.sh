#!/usr/bin/env bash
# Resident memory of the program in its two run modes, measured from the outside.
#
#   bash bench/memory.sh [--settle SECONDS]
#
# 1. Dev mode, idle: `nuvra -dev-server` with a temporary home, read once its banner is out
#    and again after a scan of a small generated home (/usr/share/doc and /usr/include
#    copied in, about 16,000 files): VmRSS and PSS, and whether any window library is mapped.
# 2. Window mode: the same home, under a virtual display (xvfb-run), the welcome accepted and
#    the scan kept from step 1 (the program restores its last scan at start); after the page
#    has settled, RSS and PSS of the program plus every process it started (WebKit's web and
#    network processes). PSS counts shared pages once, split between the processes that map
#    them; RSS counts them in each.
# With NUVRA_MEMORY_SMAPS=PREFIX the window-mode processes' /proc/PID/smaps are copied to
# PREFIX.<process name>, for a breakdown by mapping.
# Everything it starts is ended by pid; the home is removed at the end.
set -euo pipefail

cd "$(dirname "$0")/.."
. bench/lib.sh
BUILD=${BUILD:-build}
SETTLE=8
while [ $# -gt 0 ]; do
  case "$1" in
    --settle) SETTLE=$2; shift 2 ;;
    *) echo "usage: bash bench/memory.sh [--settle SECONDS]" >&2; exit 2 ;;
  esac
done
BIN=$(nuvra_binary python3 curl)

work=$(mktemp -d "${TMPDIR:-/tmp}/nuvra-memory-XXXXXX")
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
entries=$(find "$home" | wc -l)

kb() { awk -v k="$1" '$1 == k":" {print $2}' "$2" 2>/dev/null || echo 0; }
mb() { awk -v v="$1" 'BEGIN {printf "%.1f", v / 1024}'; }

# Every process below pid (children, grandchildren...).
descendants() {
  local kids
  kids=$(ps -o pid= --ppid "$1" 2>/dev/null || true)
  for k in $kids; do
    echo "$k"
    descendants "$k"
  done
}

# --- 1. dev mode ---------------------------------------------------------------------------
start_dev_server "$BIN" "$home" "$work/dev.out" || exit 1
dev=$DEV_PID port=$DEV_PORT token=$DEV_TOKEN
started+=("$dev")
sleep 1
dev_rss=$(kb VmRSS /proc/$dev/status)
dev_pss=$(kb Pss /proc/$dev/smaps_rollup)
window_libs=$(grep -c -E 'libwebkit|libjavascriptcore|libgtk|libgdk|nuvra-window' /proc/$dev/maps || true)

api() { curl -s -H "Authorization: Bearer $token" "$@"; }
api -X POST -d '{}' "http://127.0.0.1:$port/api/welcome" >/dev/null
api -X POST -d '{}' "http://127.0.0.1:$port/api/scan" >/dev/null
end=$((SECONDS + 120))
until api "http://127.0.0.1:$port/api/status" | grep -q '"status":"done"'; do
  [ $SECONDS -lt $end ] || { echo "the scan did not finish in 120 s" >&2; exit 1; }
  sleep 0.2
done
sleep 1
scan_rss=$(kb VmRSS /proc/$dev/status)
kill -TERM "$dev" 2>/dev/null || true
wait "$dev" 2>/dev/null || true

echo "dev mode, after start:  RSS $(mb "$dev_rss") MB, PSS $(mb "$dev_pss") MB, window libraries mapped: $window_libs"
echo "dev mode, after a scan of $entries entries: RSS $(mb "$scan_rss") MB"

# --- 2. window mode ------------------------------------------------------------------------
if ! command -v xvfb-run >/dev/null; then
  echo "window mode: skipped (xvfb-run is not installed; scripts/setup.sh --tests installs it)"
  exit 0
fi
cat >"$work/window.sh" <<INNER
env ${HOME_ONLY[*]} HOME=$home "$BIN" >"$work/window.out" 2>&1 &
echo \$! >"$work/window.pid"
wait
INNER
xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" bash "$work/window.sh" &
xvfb=$!
started+=("$xvfb")
end=$((SECONDS + 30))
until [ -s "$work/window.pid" ]; do
  [ $SECONDS -lt $end ] || { echo "the window did not start" >&2; exit 1; }
  sleep 0.1
done
win=$(cat "$work/window.pid")
started+=("$win")
# Wait for the web process, then let the page load, restore the scan and draw.
end=$((SECONDS + 30))
until [ -n "$(descendants "$win")" ]; do
  [ $SECONDS -lt $end ] || { echo "no web process started" >&2; exit 1; }
  sleep 0.1
done
sleep "$SETTLE"
if [ -n "${NUVRA_MEMORY_SMAPS:-}" ]; then for p in $win $(descendants "$win"); do cp /proc/$p/smaps "$NUVRA_MEMORY_SMAPS.$(cat /proc/$p/comm)" 2>/dev/null || true; done; fi
rss=0
pss=0
detail=""
for p in $win $(descendants "$win"); do
  r=$(kb VmRSS /proc/$p/status)
  s=$(kb Pss /proc/$p/smaps_rollup)
  [ -n "$r" ] || continue
  rss=$((rss + r))
  pss=$((pss + ${s:-0}))
  detail+="  $(tr -d '\n' </proc/$p/comm 2>/dev/null): RSS $(mb "$r") MB, PSS $(mb "${s:-0}") MB"$'\n'
done
echo "window mode, after the scan: RSS $(mb $rss) MB, PSS $(mb $pss) MB (the program and its processes)"
printf '%s' "$detail"
kill -TERM "$win" 2>/dev/null || true
end=$((SECONDS + 10))
while kill -0 "$win" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.1; done
