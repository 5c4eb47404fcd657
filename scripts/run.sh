#!/usr/bin/env bash
# Installs what is missing, builds, starts the local web-service stand-in with its demo
# data (when built) and then the client. Safe to run again.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
bash scripts/install-deps.sh
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$top/build" appdir
app="$top/build/app"
stub_pid=""
if [ -x "$app/orvwebstub" ]; then
    "$app/orvwebstub" --data "$top/tools/webstub/demo-data.json" --port 18080 &
    stub_pid=$!
    trap '[ -n "$stub_pid" ] && kill "$stub_pid" 2>/dev/null || true' EXIT
    sleep 0.3
fi
# The in-process engine plays a demo meeting in every room the client opens.
ORV_DEMO_ROOM=1 "$app/orvmeeting" "$@"
