#!/bin/sh
# Runs a command in its own D-Bus session with an unlocked gnome-keyring and a private home.
# With --no-default-keyring first, the keyring is started without unlocking: it has no default collection
# yet, as on a desktop whose login keyring was never set up.
set -e
unlock="printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null"
if [ "$1" = --no-default-keyring ]; then
  unlock="gnome-keyring-daemon --start --components=secrets >/dev/null"
  shift
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c "$unlock"' && exec "$@"' sh "$@" \
  2> "$home/stderr" || { status=$?; grep -v 'Failed to set fd limit' "$home/stderr" >&2 || true; exit $status; }
