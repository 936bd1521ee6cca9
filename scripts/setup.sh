#!/usr/bin/env bash
# Installs what building and testing NUVRA needs: Debian packages and the UI's npm packages.
# Idempotent and quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

want_tests=0
[ "${1:-}" = "--tests" ] && want_tests=1

pkgs=(build-essential cmake ninja-build pkg-config clang
      nlohmann-json3-dev libcpp-httplib-dev libssl-dev libre2-dev
      libwebkit2gtk-4.1-dev libgtest-dev libgmock-dev libbenchmark-dev libbrotli-dev zlib1g-dev)
# Node.js may come from elsewhere than Debian (with npm bundled): only ask apt when it is absent.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  pkgs+=(nodejs npm)
fi
if [ "$want_tests" = 1 ]; then
  # unshare and mount: the tests run the service in a mount namespace of its own.
  pkgs+=(chromium xvfb xauth x11-utils libclang-rt-14-dev clang-format clang-tidy trash-cli util-linux mount)
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# UI packages: reinstall only when the lock file changed since the last install.
if [ -f ui/package-lock.json ]; then
  stamp=ui/node_modules/.nuvra-lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
    (cd ui && npm ci --no-audit --no-fund)
    cp ui/package-lock.json "$stamp"
  fi
fi
