#!/usr/bin/env bash
# Times the measuring engine side by side with du, ncdu and gdu on generated trees.
#
#   bash bench/compare.sh [--runs N] [--shapes "wide nodey"] [--trees DIR] [--clean]
#
# Builds nuvra_bench and nuvra_gentree in $BUILD (default: build), generates the trees once
# under DIR (default: /tmp/nuvra-bench-trees; about 5.5 GB of allocated space for both shapes),
# installs ncdu and gdu from the distribution when they are missing, builds the syscall-floor
# walker ../shared/bench/floor.c when it exists, warms the cache, and then runs every program
# N times (default 15) per shape, interleaved, reporting median wall times, peak memory and
# the ratios to our full scan and to the floor. With --clean it then times the cleaning side:
# cleanup discovery against the walk of the nodey tree, one catalogue run over a fixture
# home, and deletion (mode "rm") against `rm -rf` on fresh copies of the wide tree.
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
RUNS=15
SHAPES="wide nodey"
TREES=/tmp/nuvra-bench-trees
CLEAN=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --shapes) SHAPES=$2; shift 2 ;;
    --trees) TREES=$2; shift 2 ;;
    --clean) CLEAN=1; shift ;;
    *) echo "usage: bash bench/compare.sh [--runs N] [--shapes \"wide nodey\"] [--trees DIR] [--clean]" >&2; exit 2 ;;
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

[ "$CLEAN" -eq 1 ] || exit 0
ninja -C "$BUILD" nuvra_cleanup_bench nuvra_remove_bench
[ -d "$TREES/nodey" ] || "$GEN" nodey "$TREES/nodey"
echo
echo "== cleanup discovery against the walk of the nodey tree"
"$BUILD/bench/nuvra_cleanup_bench" --runs 9 "$TREES/nodey"
if ninja -C "$BUILD" nuvra_discovery_bench >/dev/null 2>&1; then
  echo
  echo "== one catalogue run over a fixture home with every hunt active"
  "$BUILD/bench/nuvra_discovery_bench"
fi
echo
echo "== deletion (mode rm) against rm -rf, wide tree"
rm -rf "$TREES/remove"
mkdir -p "$TREES/remove"
"$BUILD/bench/nuvra_remove_bench" --runs 5 "$TREES/remove" "$GEN" wide
rm -rf "$TREES/remove"
