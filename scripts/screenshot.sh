#!/usr/bin/env bash
# Takes the screenshots for the documentation: installs a server without windows in a temporary program
# folder, then starts it with its windows on a virtual X display (Xvfb), captures the main window once its
# start-up has completed (docs/main-window.png), opens the calendar window with F2 and the operator
# password and captures it with the period month of the clock's date and the computer setup
# (docs/calendar-window.png). The other windows are drawn offscreen by programs of the tests (below).
# Environment: SI_SERVER (a built si-server to use instead of building one), SI_BUILD_DIR, SI_PORT_OFFSET.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh xvfb xauth x11-apps netpbm xdotool
if [[ -n "${SI_SERVER:-}" ]]; then
  server=$(realpath "$SI_SERVER")
else
  build=${SI_BUILD_DIR:-build}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSI_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target si-server
  server=$PWD/$build/src/app/si-server
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
out=$PWD/docs/main-window.png
calendar_out=$PWD/docs/calendar-window.png
password=shot1234
common=(--program-folder "$folder" --port-offset "${SI_PORT_OFFSET:-3000}" --station SHOT
        --clock "2026-03-11 09:00:00")

# Waits (at most 60 s) until the log file shows the end of the start-up.
wait_for_start() {
  for _ in $(seq 300); do
    grep -q "start-up completed" "$1" && return 0
    sleep 0.2
  done
  echo "the server did not complete its start-up:" >&2
  cat "$1" >&2
  return 1
}

"$server" --headless --install-server "$password" --default-calendar "${common[@]}" >"$folder/install.log" 2>&1 &
pid=$!
wait_for_start "$folder/install.log"
kill -TERM "$pid"
wait "$pid"

# The windowed run, on the virtual display.
cat >"$folder/gui.sh" <<GUI
set -euo pipefail
$(declare -f wait_for_start)
QT_QPA_PLATFORM=xcb ${server@Q} ${common[*]@Q} >${folder@Q}/gui.log 2>&1 &
pid=\$!
wait_for_start ${folder@Q}/gui.log
xwd -silent -name "SALES-INVOICE Pello by Marvane International" | xwdtopnm 2>/dev/null | pnmtopng >${out@Q}
main=\$(xdotool search --name "SALES-INVOICE Pello by Marvane International" | head -1)
xdotool windowfocus --sync "\$main" key F2
form=\$(xdotool search --sync --name "Password by Marvane International" | head -1)
xdotool windowfocus --sync "\$form" type --delay 20 ${password@Q}
xdotool key Return
calendar=\$(xdotool search --sync --name "Calender Setting by Marvane International" | head -1)
sleep 1
xwd -silent -id "\$calendar" | xwdtopnm 2>/dev/null | pnmtopng >${calendar_out@Q}
kill -TERM "\$pid"
wait "\$pid"
GUI
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$folder/gui.sh"
echo "Wrote $out and $calendar_out"

# The other windows (docs/windows.md), drawn on the offscreen platform by programs of the tests over
# temporary program folders: the GL audit after a run with one flagged document (docs/gl-audit.png) and
# the GL account setting; the login panel, the password dialog and the auto-start setting; the AR import
# after a verification, backup and restore over a catalogue of two backups, the words and the tips.
shot_build=${SI_BUILD_DIR:-build}-shot
shots=(tests/gl/gl_shots tests/startup/startup_shots tests/tools/tools_shots)
cmake -S . -B "$shot_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSI_BUILD_TESTS=ON >/dev/null
cmake --build "$shot_build" -j "$(nproc)" --target "${shots[@]##*/}"
for shot in "${shots[@]}"; do
  QT_QPA_PLATFORM=offscreen "$shot_build/$shot" "$PWD/docs"
done
echo "Wrote the pictures of the other windows into $PWD/docs"
