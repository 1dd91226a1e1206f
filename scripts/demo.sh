#!/usr/bin/env bash
# Builds brandmod and runs it on a demo data root (default: ./demo-root).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
root="${1:-demo-root}"
./build/src/app/brandmod --version
./build/src/app/brandmod demo "$root"
