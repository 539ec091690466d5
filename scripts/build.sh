#!/usr/bin/env bash
# Configures (once) and builds the project into build/ with Ninja. Arguments: CMake settings (-D...)
# for the configure step, and "--target NAME" (repeatable) to build only NAME and what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/tarnvik-ccache}"
# Let clones in other folders (CI, worktrees) share cached objects.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
settings=()
targets=()
while (($#)); do
  if [[ $1 == --target ]]; then
    targets+=(--target "$2")
    shift 2
  else
    settings+=("$1")
    shift
  fi
done
cmake -S . -B build -G Ninja "${settings[@]}" >/dev/null
cmake --build build -j"$(nproc)" "${targets[@]}"
