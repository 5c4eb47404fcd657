#!/usr/bin/env bash
# Writes a private configuration of the Janus media server for orvroomd into a folder
# of its own: the WebSocket API and the WebSocket admin API on the given addresses,
# stored-token admission, the video room and text room plugins only (rooms made
# through the API with the admin secret as their key), no STUN, TURN or UPnP.
#
#   write-janus-config.sh DIR --ws HOST:PORT --admin HOST:PORT --admin-secret FILE
#                             [--ice-enforce LIST] [--rtp-ports MIN-MAX]
#
# Janus then starts with: janus -F DIR -C DIR/janus.jcfg -o
set -euo pipefail

usage() { echo "usage: $0 DIR --ws HOST:PORT --admin HOST:PORT --admin-secret FILE [--ice-enforce LIST] [--rtp-ports MIN-MAX]" >&2; exit 2; }
[ $# -ge 1 ] || usage
dir=$1; shift
ws= admin= secret_file= ice= rtp=
while [ $# -gt 0 ]; do
    case $1 in
        --ws) ws=$2; shift 2 ;;
        --admin) admin=$2; shift 2 ;;
        --admin-secret) secret_file=$2; shift 2 ;;
        --ice-enforce) ice=$2; shift 2 ;;
        --rtp-ports) rtp=$2; shift 2 ;;
        *) usage ;;
    esac
done
[ -n "$ws" ] && [ -n "$admin" ] && [ -n "$secret_file" ] || usage
secret=$(tr -d '\n' < "$secret_file")
case $secret in *[!A-Za-z0-9_-]*|"") echo "$0: the admin secret must be letters, digits, '-' or '_'" >&2; exit 2 ;; esac
for value in "$ws" "$admin"; do
    case $value in *[!0-9.:]*|*:|:*) echo "$0: $value is no IPv4 HOST:PORT" >&2; exit 2 ;; esac
done
case $ice in *[!A-Za-z0-9.,_-]*) echo "$0: bad --ice-enforce" >&2; exit 2 ;; esac
case $rtp in *[!0-9-]*) echo "$0: bad --rtp-ports" >&2; exit 2 ;; esac

libdir=
for d in /usr/lib/*/janus /usr/lib/janus /usr/local/lib/janus; do
    if [ -e "$d/plugins/libjanus_videoroom.so" ]; then libdir=$d; break; fi
done
[ -n "$libdir" ] || { echo "$0: Janus's plugins are not installed (package janus)" >&2; exit 1; }

# Everything but what orvroomd uses stays unloaded.
others() {
    local folder=$1; shift
    local keep=" $* " list=
    for f in "$libdir/$folder"/libjanus_*.so; do
        [ -e "$f" ] || continue
        local name=${f##*/}
        case $keep in *" $name "*) ;; *) list="$list${list:+,}$name" ;; esac
    done
    echo "$list"
}

umask 077
mkdir -p "$dir"
chmod 700 "$dir"

cat > "$dir/janus.jcfg" <<JCFG
general: {
	configs_folder = "$dir"
	plugins_folder = "$libdir/plugins"
	transports_folder = "$libdir/transports"
	events_folder = "$libdir/events"
	loggers_folder = "$libdir/loggers"
	debug_level = 3
	token_auth = true
	admin_secret = "$secret"
	session_timeout = 60
	reclaim_session_timeout = 30
	server_name = "orvmeeting"
	protected_folders = ["/bin", "/boot", "/dev", "/etc", "/lib", "/lib64", "/proc", "/sbin", "/sys", "/usr", "/var"]
}
certificates: {
}
media: {
${rtp:+	rtp_port_range = \"$rtp\"}
}
nat: {
	nice_debug = false
	full_trickle = true
	ice_lite = false
	ice_tcp = false
	ignore_mdns = true
${ice:+	ice_enforce_list = \"$ice\"}
}
plugins: {
	disable = "$(others plugins libjanus_videoroom.so libjanus_textroom.so)"
}
transports: {
	disable = "$(others transports libjanus_websockets.so)"
}
loggers: {
	disable = "$(others loggers)"
}
events: {
	broadcast = false
	disable = "$(others events)"
}
JCFG

cat > "$dir/janus.transport.websockets.jcfg" <<JCFG
general: {
	json = "compact"
	ws = true
	ws_port = ${ws##*:}
	ws_ip = "${ws%:*}"
	wss = false
}
admin: {
	admin_ws = true
	admin_ws_port = ${admin##*:}
	admin_ws_ip = "${admin%:*}"
	admin_wss = false
}
JCFG

cat > "$dir/janus.plugin.videoroom.jcfg" <<JCFG
general: {
	admin_key = "$secret"
	lock_rtp_forward = true
}
JCFG

cat > "$dir/janus.plugin.textroom.jcfg" <<JCFG
general: {
	admin_key = "$secret"
	json = "compact"
}
JCFG
