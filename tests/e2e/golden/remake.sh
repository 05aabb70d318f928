#!/bin/sh
# Writes the golden frames anew from the game built in BUILD_DIR. Look at every picture before
# committing it: it becomes what the game must show.
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
build_dir=$(cd "$1" && pwd)
tests=$(find "$build_dir" -name e2e_tests -type f -perm -u+x | head -n 1)
if [ -z "$tests" ]; then
  echo "$0: no e2e_tests in $build_dir; build it first" >&2
  exit 1
fi
MAZE_GOLDEN_REMAKE=1 MAZE_SOURCE_DIR="$source_dir" MAZE_BIN_DIR="$build_dir/bin" \
  "$tests" --gtest_filter='Frames/GoldenView.*'
