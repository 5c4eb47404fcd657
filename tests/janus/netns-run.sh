#!/usr/bin/env bash
# Runs CMD... in a network namespace of its own: lo up, and a veth pair whose end
# orv0 carries 127.0.1.1/8, so that the media server finds an interface to gather
# ICE candidates on while no packet leaves the machine. Needs root; without root,
# unshare or ip, exits 77 (ctest's skip code) with the reason.
set -uo pipefail

skip() { echo "netns-run.sh: SKIP: $*"; exit 77; }
[ $# -ge 1 ] || { echo "usage: $0 CMD [ARG...]" >&2; exit 2; }
[ "$(id -u)" = 0 ] || skip "a network namespace needs root"
command -v unshare > /dev/null || skip "unshare (util-linux) is not installed"
command -v ip > /dev/null || skip "ip (iproute2) is not installed"
unshare -n true 2> /dev/null || skip "no network namespace can be made here"

exec unshare -n -- bash -c '
    set -e
    ip link set lo up
    ip link add orv0 type veth peer name orv1
    ip addr add 127.0.1.1/8 dev orv0
    ip link set orv1 up
    ip link set orv0 up
    sysctl -qw net.ipv4.conf.all.route_localnet=1 net.ipv4.conf.orv0.route_localnet=1 2> /dev/null || true
    export ORV_NETNS_DEVICE=orv0 ORV_ICE_LOCAL_IP=127.0.1.1
    exec "$@"
' netns-run "$@"
