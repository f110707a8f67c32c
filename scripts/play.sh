#!/usr/bin/env bash
# Set up the machine, build the game and start it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs" --target molvaren
exec ./build/molvaren "$@"
