#!/usr/bin/env bash
# Configures (once) and builds the project into build/ with Ninja; extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/tarnvik-ccache}"
cmake -S . -B build -G Ninja "$@" >/dev/null
cmake --build build -j"$(nproc)"
