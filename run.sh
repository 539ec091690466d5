#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tarnvik.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
./scripts/build.sh
exec ./build/apps/desktop/native/tarnvik "$@"
