# shellcheck shell=bash
# Helpers shared by the bench scripts. Source it: . bench/lib.sh
# shellcheck disable=SC2034  # the variables set here are read by the scripts that source it

# free_port: prints a TCP port on 127.0.0.1 that was free a moment ago.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Arguments of env(1) that unset the XDG base folder variables: a program started with a
# temporary HOME then keeps its settings, state and token inside that home and never in
# the caller's own folders.
HOME_ONLY=(-u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_RUNTIME_DIR)

# start_dev_server BIN HOME OUT: starts `BIN -dev-server -no-open` in the background on a
# free port, with HOME as its home folder and its output in the file OUT, and waits up to
# 20 s for its banner (HOME_ONLY applies).
# On success sets DEV_PID (the server, a child of the calling shell: end it by this pid),
# DEV_PORT (the port it listens on, read from the banner) and DEV_TOKEN (its secret, for
# `Authorization: Bearer`). On failure prints what the server said to standard error,
# ends the server and returns 1.
start_dev_server() {
  local bin=$1 home=$2 out=$3 port ui end
  port=$(free_port)
  env "${HOME_ONLY[@]}" HOME="$home" "$bin" -dev-server -no-open -port "$port" >"$out" 2>&1 &
  DEV_PID=$!
  # The banner's last line is "Config:"; the address with the secret comes before it.
  end=$((SECONDS + 20))
  until grep -q "Config:" "$out" 2>/dev/null; do
    if [ $SECONDS -ge $end ] || ! kill -0 "$DEV_PID" 2>/dev/null; then
      echo "the dev server did not start:" >&2
      cat "$out" >&2
      kill -KILL "$DEV_PID" 2>/dev/null || true
      wait "$DEV_PID" 2>/dev/null || true
      return 1
    fi
    sleep 0.1
  done
  ui=$(grep -o 'http://localhost:[0-9]*[^ ]*' "$out" | head -1)
  DEV_PORT=$(sed -E 's|http://localhost:([0-9]+).*|\1|' <<<"$ui")
  DEV_TOKEN=$(sed -nE 's|.*[?&]token=([0-9a-f]+).*|\1|p' <<<"$ui")
}

# The built nuvra of BUILD (default build), as an absolute path, after checking that it and
# the named programs exist; ends the script with the reason otherwise.
#   BIN=$(nuvra_binary python3 curl)
nuvra_binary() {
  local build=${BUILD:-build} need
  [ -x "$build/nuvra" ] || { echo "build $build/nuvra first (ninja -C $build nuvra)" >&2; exit 1; }
  for need in "$@"; do command -v "$need" >/dev/null || { echo "$need is missing" >&2; exit 1; }; done
  realpath "$build/nuvra"
}
