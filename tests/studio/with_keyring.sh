#!/bin/sh
# Runs a command in its own D-Bus session with an unlocked gnome-keyring and a private home.
set -e
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c 'printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@" \
  2> "$home/stderr" || { status=$?; grep -v 'Failed to set fd limit' "$home/stderr" >&2 || true; exit $status; }
