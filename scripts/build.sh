#!/usr/bin/env bash
# Configures (once) and builds the project into build/ with Ninja; extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/tarnvik-ccache}"
# Let clones in other folders (CI, worktrees) share cached objects.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake -S . -B build -G Ninja "$@" >/dev/null
cmake --build build -j"$(nproc)"
