#!/usr/bin/env bash
# Sets up, builds and starts the server without windows in the demo program folder demo/: on the first
# run it installs itself as server (its own info-center on 127.0.0.1, with a default closing calendar);
# later runs reuse the folder. It runs until stopped (Ctrl+C).
# Environment: SI_DEMO_PASSWORD (default "demo1234", at most 12 characters), SI_PORT_OFFSET (default 0),
# SI_STATION (this computer's name for the server, at most 7 characters; default "DEMO").
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
build=${SI_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSI_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target si-server
password=${SI_DEMO_PASSWORD:-demo1234}
offset=${SI_PORT_OFFSET:-0}
folder=$PWD/demo
mkdir -p "$folder"
echo "Program folder: $folder"
echo "Password (login and connection): $password"
echo "Ports: invoice $((21760 + offset)), report $((21761 + offset)), transaction $((21766 + offset)), server master $((21768 + offset))"
echo "Requests carry the VersionField of site code SI: \"SI$("$build/src/app/si-server" --version)\""
exec "$build/src/app/si-server" --headless --program-folder "$folder" --install-server "$password" \
  --default-calendar --port-offset "$offset" --station "${SI_STATION:-DEMO}" "$@"
