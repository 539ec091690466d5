#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; ends with ctest's summary.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
./scripts/build.sh -DTARNVIK_WERROR=ON
cd build
# Tests that need a display or a keyring start their own Xvfb and D-Bus session.
ctest --output-on-failure -j"$(nproc)" --timeout 600
