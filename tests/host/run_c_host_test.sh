#!/usr/bin/env bash
# Makes a sample plant with known credentials and runs the C host test on it.
set -euo pipefail
host=$1 library=$2 shipmap=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SHIPMAP_PASSWORD=c-host-user-pw SHIPMAP_ROLE_PASSWORD=CHOSTROLEPW
unset SHIPMAP_CONFIG
"$shipmap" sample-db "$work/plant.db" --days 1 --heads-per-day 4 > /dev/null
"$host" "$library" "$work/plant.db" "$SHIPMAP_PASSWORD"
# A host that ends after LibExit without unloading must end cleanly too.
"$host" "$library" "$work/plant.db" "$SHIPMAP_PASSWORD" --exit-loaded
# A host that ends without LibExit, a screen still open, must end cleanly as well. What it did not
# release is the process's to drop, so the leak check has nothing to say here (and its tracer
# cannot stop a live GUI's threads at exit).
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$host" "$library" "$work/plant.db" "$SHIPMAP_PASSWORD" --no-libexit
# Where no window can be shown (no display, or a platform that draws nowhere), opening the screen
# modally fails at once, saying why, instead of waiting for a window nobody sees.
env -u SHIPMAP_OFFSCREEN_WINDOWS QT_QPA_PLATFORM=offscreen timeout 120 \
  "$host" "$library" "$work/plant.db" "$SHIPMAP_PASSWORD" --modal-without-display
env -u SHIPMAP_OFFSCREEN_WINDOWS -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY timeout 120 \
  "$host" "$library" "$work/plant.db" "$SHIPMAP_PASSWORD" --modal-without-display
