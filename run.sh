#!/usr/bin/env bash
# Sets up, builds and starts the server.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
build=${SI_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSI_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target si-server
exec "$build/src/app/si-server" --version "$@"
