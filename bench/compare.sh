#!/usr/bin/env bash
# Times the measuring engine side by side with du, ncdu and gdu on generated trees.
#
#   bash bench/compare.sh [--runs N] [--shapes "wide nodey"] [--trees DIR]
#
# Builds nuvra_bench and nuvra_gentree in $BUILD (default: build), generates the trees once
# under DIR (default: /tmp/nuvra-bench-trees; about 5.5 GB of allocated space for both shapes),
# installs ncdu and gdu from the distribution when they are missing, builds the syscall-floor
# walker ../shared/bench/floor.c when it exists, warms the cache, and then runs every program
# N times (default 15) per shape, interleaved, reporting median wall times, peak memory and
# the ratios to our full scan and to the floor.
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
RUNS=15
SHAPES="wide nodey"
TREES=/tmp/nuvra-bench-trees
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --shapes) SHAPES=$2; shift 2 ;;
    --trees) TREES=$2; shift 2 ;;
    *) echo "usage: bash bench/compare.sh [--runs N] [--shapes \"wide nodey\"] [--trees DIR]" >&2; exit 2 ;;
  esac
done

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
ninja -C "$BUILD" nuvra_bench nuvra_gentree
BENCH=$BUILD/bench/nuvra_bench
GEN=$BUILD/bench/nuvra_gentree

# The peers, from the distribution's packages.
missing=()
command -v ncdu >/dev/null || missing+=(ncdu)
command -v gdu >/dev/null || missing+=(gdu)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  echo "installing ${missing[*]}"
  $SUDO apt-get install -y "${missing[@]}" >/dev/null 2>&1 ||
    { $SUDO apt-get update >/dev/null && $SUDO apt-get install -y "${missing[@]}" >/dev/null; } ||
    echo "could not install ${missing[*]}; left out" >&2
fi

FLOOR_SRC=../shared/bench/floor.c
FLOOR=/tmp/nuvra-floor
if [ -f "$FLOOR_SRC" ]; then
  gcc -O2 -pthread -o "$FLOOR" "$FLOOR_SRC"
else
  FLOOR=""
  echo "no $FLOOR_SRC: the floor column is left out" >&2
fi

mkdir -p "$TREES"
for shape in $SHAPES; do
  if [ ! -d "$TREES/$shape" ]; then
    echo "generating $shape tree in $TREES/$shape"
    "$GEN" "$shape" "$TREES/$shape"
  fi
done

echo "machine: $(nproc) logical processors, $(uname -sr)"
for shape in $SHAPES; do
  dir=$TREES/$shape
  du -s -x "$dir" >/dev/null  # warm the cache
  echo
  echo "== $shape: $("$BENCH" scan "$dir")"
  echo "   $("$BENCH" dirsize "$dir")"
  cmds=("ours=$BENCH scan $dir" "dirsize=$BENCH dirsize $dir")
  [ -n "$FLOOR" ] && cmds+=("floor=$FLOOR -t 4 -q $dir")
  cmds+=("du=du -s -x $dir")
  command -v ncdu >/dev/null && cmds+=("ncdu=ncdu -0 -x -o /dev/null $dir")
  command -v gdu >/dev/null && cmds+=("gdu=gdu -n -p -s -x $dir")
  "$BENCH" compare --runs "$RUNS" "${cmds[@]}"
done
