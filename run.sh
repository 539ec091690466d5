#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tarnvik.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
# Only the program and what it needs (the page, its assets); ./test.sh builds everything.
./scripts/build.sh --target tarnvik
exec ./build/apps/desktop/native/tarnvik "$@"
