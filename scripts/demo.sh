#!/usr/bin/env bash
# Builds brandmod, makes a fresh demo data root (default: ./demo-root; a demo
# root made earlier is replaced) and runs every job program on it once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
root="${1:-demo-root}"
./build/src/app/brandmod --version
./build/src/app/brandmod demo "$root"
