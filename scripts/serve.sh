#!/usr/bin/env bash
# Starts a meeting server on this machine: the Janus media server with a private
# configuration, the room server orvroomd beside it and the web-service stand-in with
# its demo data pointed at them; then prints what a client on another machine sets
# to meet there. Installs what is missing and builds first. Ctrl-C stops all three.
#
#   scripts/serve.sh [--host ADDR] [--dir DIR] [--web-port N] [--room-port N]
#                    [--janus-port N] [--admin-port N]
#
# --host: the address the servers listen on (default 127.0.0.1, this machine only);
#         give this machine's LAN address for clients on other machines.
# --dir:  the server's own folder (default ~/.local/share/orvmeeting-server), holding
#         the Janus configuration, the secrets (owner-only) and the logs.
# Ports not given are picked free.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

host=127.0.0.1
dir="${XDG_DATA_HOME:-$HOME/.local/share}/orvmeeting-server"
web_port= room_port= janus_port= admin_port=
usage() { sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
    case $1 in
        --host) host=$2; shift 2 ;;
        --dir) dir=$2; shift 2 ;;
        --web-port) web_port=$2; shift 2 ;;
        --room-port) room_port=$2; shift 2 ;;
        --janus-port) janus_port=$2; shift 2 ;;
        --admin-port) admin_port=$2; shift 2 ;;
        -h|--help) usage ;;
        *) echo "serve.sh: unknown option $1" >&2; usage ;;
    esac
done
case $host in
    *[!0-9.]*|"") echo "serve.sh: --host takes an IPv4 address of this machine" >&2; exit 2 ;;
    0.0.0.0) echo "serve.sh: --host takes one address of this machine, not all" >&2; exit 2 ;;
esac

bash "$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
ninja -C "$top/build" orvroomd orvwebstub webstub_demo_data > /dev/null
app="$top/build/app"

umask 077
mkdir -p "$dir"
chmod 700 "$dir"
# The secrets are made once and kept: clients' tokens stay good across restarts.
[ -s "$dir/room.key" ] || head -c 32 /dev/urandom > "$dir/room.key"
[ -s "$dir/admin.secret" ] || { head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 32; } > "$dir/admin.secret"
chmod 600 "$dir/room.key" "$dir/admin.secret"

free_port() {
    python3 -c 'import socket,sys; s=socket.socket(); s.bind((sys.argv[1], 0)); print(s.getsockname()[1])' "$1"
}
janus_port=${janus_port:-$(free_port "$host")}
admin_port=${admin_port:-$(free_port 127.0.0.1)}
room_port=${room_port:-$(free_port "$host")}
web_port=${web_port:-$(free_port "$host")}

ice=()
case $host in 127.*) ;; *) ice=(--ice-enforce "$host") ;; esac
bash "$top/tools/roomserver/write-janus-config.sh" "$dir/janus" --ws "$host:$janus_port" \
    --admin "127.0.0.1:$admin_port" --admin-secret "$dir/admin.secret" "${ice[@]}"

pids=()
stop() { for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done; wait 2> /dev/null || true; }
trap stop EXIT
trap 'exit 130' INT TERM

wait_for() {  # wait_for FILE TEXT SECONDS
    local i
    for ((i = 0; i < $3 * 10; i++)); do
        grep -q "$2" "$1" 2> /dev/null && return 0
        sleep 0.1
    done
    echo "serve.sh: no \"$2\" in $1:" >&2
    tail -n 20 "$1" >&2
    exit 1
}

wait_port() {  # wait_port HOST PORT LOG
    local i
    for ((i = 0; i < 100; i++)); do
        (exec 3<> "/dev/tcp/$1/$2") 2> /dev/null && return 0
        sleep 0.1
    done
    echo "serve.sh: nothing listens on $1:$2:" >&2
    tail -n 20 "$3" >&2
    exit 1
}

janus -F "$dir/janus" -C "$dir/janus/janus.jcfg" -o > "$dir/janus.log" 2>&1 &
pids+=($!)
wait_port "$host" "$janus_port" "$dir/janus.log"
wait_port 127.0.0.1 "$admin_port" "$dir/janus.log"

"$app/orvroomd" --listen "$host:$room_port" --janus "ws://$host:$janus_port" \
    --janus-admin "ws://127.0.0.1:$admin_port" --admin-secret "$dir/admin.secret" \
    --room-key "$dir/room.key" > "$dir/orvroomd.log" 2>&1 &
pids+=($!)
wait_for "$dir/orvroomd.log" "orvroomd ready" 15

lan=()
case $host in 127.*) ;; *) lan=(--lan) ;; esac
"$app/orvwebstub" --data "$top/tools/webstub/demo-data.json" --host "$host" --port "$web_port" "${lan[@]}" \
    --room-server "ws://$host:$room_port" --room-key "$dir/room.key" > "$dir/orvwebstub.log" 2>&1 &
pids+=($!)
wait_for "$dir/orvwebstub.log" "orvwebstub serving" 10

cat << INFO

Meeting server running (logs and secrets in $dir):
  web service  http://$host:$web_port
  room server  ws://$host:$room_port
  Janus        ws://$host:$janus_port (admin API on 127.0.0.1:$admin_port)

On each client machine, set in custom/setting.ini of the client's application directory:

  [setting]
  init_site=http://$host:$web_port

then sign in (demo@orvmeeting.local / orvdemo123, student@orvmeeting.local / orvdemo456)
or join room 800001 as a guest. Ctrl-C stops the servers.
INFO
wait
