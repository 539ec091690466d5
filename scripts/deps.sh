#!/usr/bin/env bash
# Installs what the build, the app and the tests need on Debian 12. Idempotent: only missing
# packages are installed, and the package lists are refreshed at most once per run.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  # toolchain
  cmake ninja-build g++ ccache pkg-config git
  # large-file storage, reported by the repository settings and tested with real tracked files
  git-lfs
  # libraries
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev libfmt-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libcurl4-openssl-dev libssl-dev
  libsodium-dev libbrotli-dev libmimalloc-dev
  # runtime helpers and test infrastructure
  xdg-utils xvfb xauth webkit2gtk-driver dbus gnome-keyring libsecret-tools python3
  # Chinese text (the Simplified Chinese interface, and CJK names and paths in any language)
  fonts-noto-cjk
  # the curl program the HTTPS benchmark compares with
  curl
  nodejs npm chromium
  # the smart-HTTP git server of the transport tests
  python3
  # the independent request signer the signing tests compare with
  python3-botocore
  # the independent signer that makes the self-update tests' throwaway keys and signatures
  minisign
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A node of our own (for example from the machine image) counts as present.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Node packages of the web interface, from the committed lock file.
if [[ -f apps/desktop/web/package-lock.json ]]; then
  stamp=apps/desktop/web/node_modules/.tarnvik-lock.sha256
  want=$(sha256sum apps/desktop/web/package-lock.json | cut -d' ' -f1)
  if [[ ! -f "$stamp" ]] || [[ "$(cat "$stamp")" != "$want" ]]; then
    (cd apps/desktop/web && npm ci --no-audit --no-fund --loglevel=error)
    echo "$want" > "$stamp"
  fi
fi
