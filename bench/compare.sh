#!/usr/bin/env bash
# Times the measuring engine side by side with du, ncdu and gdu on generated trees, and the
# same walk through the API as the UI runs it.
#
#   bash bench/compare.sh [--runs N] [--shapes "wide nodey"] [--trees DIR] [--no-big] [--clean]
#
# Builds nuvra, nuvra_bench and nuvra_gentree in $BUILD (default: build), generates the trees
# once under DIR (default: /tmp/nuvra-bench-trees; about 5.5 GB of allocated space for both
# shapes) and the 1.8-million-entry tree (eight wide trees, about 23 GB allocated) once under
# $BUILD/bench-trees/wide8,
# installs ncdu and gdu from the distribution when they are missing, builds the syscall-floor
# walker ../shared/bench/floor.c when it exists, warms the cache, and then runs every program
# N times (default 15) per shape, interleaved, reporting median wall times, peak memory and
# the ratios to our full scan and to the floor. "api" is `nuvra_bench api`: a dev server with
# a temporary home, POST /api/scan, GET /api/status at the UI's interval until done, timed by
# the scan's own elapsed time; its peak memory is the server's, and B/entry its growth during
# the scan per entry walked. The big tree is timed against ours, the floor and the API only
# (--no-big leaves it out; its runs default to 5, BIG_RUNS=N). With --clean it then times the cleaning side:
# cleanup discovery against the walk of the nodey tree, one catalogue run over a fixture
# home, and deletion (mode "rm") against `rm -rf` on fresh copies of the wide tree.
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
RUNS=15
SHAPES="wide nodey"
TREES=/tmp/nuvra-bench-trees
CLEAN=0
BIG=1
BIG_RUNS=${BIG_RUNS:-5}
BIG_TREE=$BUILD/bench-trees/wide8
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --shapes) SHAPES=$2; shift 2 ;;
    --trees) TREES=$2; shift 2 ;;
    --no-big) BIG=0; shift ;;
    --clean) CLEAN=1; shift ;;
    *) echo "usage: bash bench/compare.sh [--runs N] [--shapes \"wide nodey\"] [--trees DIR] [--no-big] [--clean]" >&2; exit 2 ;;
  esac
done

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
ninja -C "$BUILD" nuvra nuvra_bench nuvra_gentree
BENCH=$BUILD/bench/nuvra_bench
NUVRA=$BUILD/nuvra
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
if [ "$BIG" -eq 1 ] && [ ! -d "$BIG_TREE" ]; then
  echo "generating the 1.8-million-entry tree in $BIG_TREE (once; about 23 GB allocated)"
  mkdir -p "$(dirname "$BIG_TREE")"
  "$GEN" wide8 "$BIG_TREE.partial" && mv "$BIG_TREE.partial" "$BIG_TREE"
fi

echo "machine: $(nproc) logical processors, $(uname -sr)"
for shape in $SHAPES; do
  dir=$TREES/$shape
  du -s -x "$dir" >/dev/null  # warm the cache
  echo
  echo "== $shape: $("$BENCH" scan "$dir")"
  echo "   $("$BENCH" dirsize "$dir")"
  cmds=("ours=$BENCH scan $dir" "dirsize=$BENCH dirsize $dir")
  [ -n "$FLOOR" ] && cmds+=("floor=$FLOOR -t 4 -q $dir")
  cmds+=("api=$BENCH api $NUVRA $dir")
  cmds+=("du=du -s -x $dir")
  command -v ncdu >/dev/null && cmds+=("ncdu=ncdu -0 -x -o /dev/null $dir")
  command -v gdu >/dev/null && cmds+=("gdu=gdu -n -p -s -x $dir")
  "$BENCH" compare --runs "$RUNS" "${cmds[@]}"
done

if [ "$BIG" -eq 1 ]; then
  du -s -x "$BIG_TREE" >/dev/null
  echo
  echo "== wide8 (1.8 million entries): $("$BENCH" scan "$BIG_TREE")"
  echo "   $("$BENCH" api "$NUVRA" "$BIG_TREE")"
  cmds=("ours=$BENCH scan $BIG_TREE")
  [ -n "$FLOOR" ] && cmds+=("floor=$FLOOR -t 4 -q $BIG_TREE")
  cmds+=("api=$BENCH api $NUVRA $BIG_TREE")
  "$BENCH" compare --runs "$BIG_RUNS" "${cmds[@]}"
fi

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
