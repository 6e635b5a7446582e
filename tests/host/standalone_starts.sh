#!/usr/bin/env bash
# The Standalone app starts without a sound card or audio server, keeps running,
# and ends on SIGTERM as a desktop session would end it.
set -u
app="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

HOME="$home" "$app" >"$home/log" 2>&1 &
pid=$!
sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "the app stopped by itself with status $?"; cat "$home/log"
    exit 1
fi
kill -TERM "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"; echo "the app ignored SIGTERM"; exit 1
fi
wait "$pid"
status=$?
# 143 = ended by SIGTERM; anything else (134 abort, 139 segfault) is a crash on the way out.
[ "$status" -eq 143 ] || [ "$status" -eq 0 ] || { echo "exit status $status"; cat "$home/log"; exit 1; }
echo "standalone ok"
