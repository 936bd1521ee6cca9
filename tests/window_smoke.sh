#!/usr/bin/env bash
# Window-mode smoke test: starts the real executable under a virtual X display with a
# temporary home and checks, from the outside, that
#   - without a display it says "NUVRA could not start:" and exits 1;
#   - the window opens with its title and size, the page loads, and the page's requests
#     (a GET and a PUT with a body) reach the service in the process;
#   - no TCP port is listening in the program or its helper processes;
#   - a second start while the window is open exits 0 at once, and the first carries on;
#   - SIGTERM closes the window and the program exits 0, leaving no helper process;
#   - local storage survives a restart;
#   - the page's language, and so its numbers, follow LANG, and en-US stands in for C.
# A screenshot of the window is kept in OUT_DIR/run1/window.png.
#
# usage: window_smoke.sh NUVRA_BIN OUT_DIR        (exit 77: skipped)
set -uo pipefail

bin=${1:?usage: window_smoke.sh NUVRA_BIN OUT_DIR}
out=${2:?usage: window_smoke.sh NUVRA_BIN OUT_DIR}

for tool in xvfb-run xauth; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh --tests installs the test tools)"
    exit 77
  fi
done

if [ -z "${NUVRA_SMOKE_DISPLAY_READY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
    env NUVRA_SMOKE_DISPLAY_READY=1 bash "$0" "$@"
fi

# GTK and WebKit keep global allocations for the life of the process by design.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

home=$(mktemp -d "${TMPDIR:-/tmp}/nuvra-window-XXXXXX")
rm -rf "$out" && mkdir -p "$out/run1" "$out/run2"
started=()  # pids of the program instances started here
failures=0

cleanup() {
  for p in "${started[@]}"; do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$home"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Every process below pid (children, grandchildren...).
descendants() {
  local kids
  kids=$(ps -o pid= --ppid "$1" 2>/dev/null)
  for k in $kids; do
    echo "$k"
    descendants "$k"
  done
}

# Waits until file exists or pid has ended; true when the file exists.
wait_for_file() {
  local file=$1 pid=$2 i
  for i in $(seq 1 900); do
    [ -s "$file" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Checks the probe's report, compact JSON from JSON.stringify: each further argument is a
# "key":value fragment that must occur in it as written.
check() {
  local report=$1 fragment
  shift
  for fragment in "$@"; do
    grep -qF -- "$fragment" "$report" || fail "the probe's report lacks $fragment"
  done
}

# 1. No display.
err=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$bin" 2>&1 >/dev/null)
code=$?
[ "$code" = 1 ] || fail "without a display the exit status is $code, not 1"
case "$err" in
  "NUVRA could not start: "*) ;;
  *) fail "without a display stderr is: $err" ;;
esac

# 2. The first instance opens the window.
HOME="$home" NUVRA_TEST_WINDOW_PROBE="$out/run1" env -u LC_ALL -u LC_MESSAGES LANG=de_DE.UTF-8 \
  "$bin" >"$out/run1/stdout" 2>"$out/run1/stderr" &
first=$!
started+=("$first")
if ! wait_for_file "$out/run1/probe.json" "$first"; then
  fail "the page never reported (program $(kill -0 "$first" 2>/dev/null && echo running || echo ended))"
  cat "$out/run1/stderr"
  exit 1
fi
report="$out/run1/probe.json"
echo "probe: $(cat "$report")"
check "$report" \
  '"location":"nuvra://app/#cleanup"' \
  '"secure":true' \
  '"mounted":true' \
  '"runs":0,' \
  '"statusCode":200,' \
  '"statusText":"OK"' \
  '"xNuvra":"1"' \
  '"contentType":"application/json"' \
  '"version":"v' \
  '"putStatus":400,' \
  '"putError":"at least one valid scan root required"' \
  '"clipboard":true' \
  '"dark":true' \
  '"language":"de-DE"' \
  '"number":"1.234,5"'
grep -q '"error"' "$report" && fail "the probe failed"
[ -s "$out/run1/window.png" ] || fail "no screenshot"

# The window as the X server sees it: title, window class (the desktop entry's
# StartupWMClass) and size.
if command -v xwininfo >/dev/null; then
  info=$(xwininfo -root -tree | grep '"NUVRA"' | head -n 1)
  case "$info" in
    *'("nuvra" "nuvra")'*1280x860+*) ;;
    *) fail "no 1280x860 window of class nuvra titled NUVRA: ${info:-none}" ;;
  esac
fi

# No listening TCP socket in the program or its helpers: none of their descriptors is a
# socket in the kernel's list of listening TCP sockets.
helpers=$(descendants "$first")
listening=" $(awk 'FNR > 1 && $4 == "0A" { printf "%s ", $10 }' /proc/net/tcp /proc/net/tcp6 2>/dev/null)"
for p in $first $helpers; do
  for fd in /proc/"$p"/fd/*; do
    link=$(readlink "$fd" 2>/dev/null) || continue
    case "$link" in
      socket:\[*\])
        inode=${link#socket:[}
        inode=${inode%]}
        case "$listening" in *" $inode "*) fail "process $p listens on TCP" ;; esac
        ;;
    esac
  done
done

# 3. A second start while the window is open.
HOME="$home" timeout 10 "$bin" >/dev/null 2>"$out/second.stderr"
code=$?
[ "$code" = 0 ] || fail "the second start exited $code, not 0 at once"
[ -s "$out/run2/probe.json" ] && fail "the second start ran the page"
kill -0 "$first" 2>/dev/null || fail "the first instance ended when the second started"

# 4. SIGTERM closes the window; the program ends with status 0 and takes its helpers along.
kill -TERM "$first"
wait "$first"
code=$?
[ "$code" = 0 ] || fail "after SIGTERM the exit status is $code, not 0"
# They notice that the program has gone and end within moments.
for i in $(seq 1 100); do
  left=""
  for p in $helpers; do kill -0 "$p" 2>/dev/null && left="$left $p"; done
  [ -z "$left" ] && break
  sleep 0.1
done
[ -z "$left" ] || fail "helper processes outlived the program by 10 s:$left"

# 5. Started again: the lock is free, and local storage kept what the first run wrote.
HOME="$home" NUVRA_TEST_WINDOW_PROBE="$out/run2" env -u LC_ALL -u LC_MESSAGES LANG=C \
  "$bin" >"$out/run2/stdout" 2>"$out/run2/stderr" &
again=$!
started+=("$again")
if wait_for_file "$out/run2/probe.json" "$again"; then
  check "$out/run2/probe.json" '"runs":1,' '"language":"en-US"' '"number":"1,234.5"'
else
  fail "the restarted window never reported"
  cat "$out/run2/stderr"
fi
kill -TERM "$again" 2>/dev/null
wait "$again" 2>/dev/null

echo "screenshot: $out/run1/window.png"
if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "window smoke test passed"
