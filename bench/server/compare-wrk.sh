#!/usr/bin/env bash
# "game/status" and a static file of the same size, measured with wrk against each bonbrix-server
# binary given, side by side in one run with nginx serving that same file as the anchor. Prints
# requests per second, p50/p99 latency and each figure as a ratio of nginx's.
#
#   bench/server/compare-wrk.sh [--duration 10s] [--label NAME=BINARY ...] BINARY...
#
# Loopback only. Every server is started on a free port with its own data folder and stopped at
# the end. The runs alternate (nginx, then each binary) `ROUNDS` times (default 2) and the best
# round of each is kept, which evens out a busy machine.
set -euo pipefail

duration=10s
rounds=${ROUNDS:-2}
labels=()
binaries=()
while [ $# -gt 0 ]; do
  case "$1" in
    --duration) duration=$2; shift 2 ;;
    --label) labels+=("${2%%=*}"); binaries+=("${2#*=}"); shift 2 ;;
    *) labels+=("$(basename "$(dirname "$(dirname "$1")")")"); binaries+=("$1"); shift ;;
  esac
done
if [ ${#binaries[@]} -eq 0 ]; then
  echo "usage: $0 [--duration 10s] [--label NAME=BINARY ...] BINARY..." >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/bbs-wrk-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# One server per binary, each with a file database and a session.
mkdir -p "$work/content"
echo '{"chapters": []}' >"$work/content/packs.json"
ports=()
sids=()
for i in "${!binaries[@]}"; do
  mkdir -p "$work/data$i"
  # Builds that refuse the built-in store key without it say so in their usage text.
  demo=()
  if "${binaries[$i]}" --help | grep -q -- --demo; then demo=(--demo 1); fi
  "${binaries[$i]}" --data "$work/data$i" --content "$work/content" "${demo[@]}" --seed demo \
    >"$work/out$i" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do grep -q listening "$work/out$i" 2>/dev/null && break; sleep 0.05; done
  port=$(sed -n 's/listening on http:\/\/127.0.0.1://p' "$work/out$i")
  ports+=("$port")
  sid=$(curl -s -d uuid=bench "http://127.0.0.1:$port/api/account/login" \
    | python3 -c 'import json,sys; print(json.load(sys.stdin)["sid"])')
  sids+=("$sid")
done

# The static file has exactly the size of a status reply.
size=$(curl -s -d "sid=${sids[0]}" "http://127.0.0.1:${ports[0]}/api/game/status?ranking_infov2=1" | wc -c)
head -c "$size" /dev/zero | tr '\0' 'x' >"$work/content/same-size.json"

nginx_port=$(free_port)
mkdir -p "$work/nginx/logs"
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/content;
  }
}
EOF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
pids+=($nginx_pid)
sleep 0.3

# CPU seconds (user + system, in clock ticks) used so far by a process and its children.
cpu_ticks() {
  local total=0 pid
  for pid in "$1" $(ps -o pid= --ppid "$1" 2>/dev/null); do
    total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

# wrk's summary: requests/s, p50 and p99 in milliseconds, non-2xx replies, and the serving side's CPU
# microseconds per request (less sensitive than requests/s to other load on the machine).
measure() {
  local out pid=$1 before after
  shift
  before=$(cpu_ticks "$pid")
  out=$(wrk -t4 -c64 -d"$duration" --latency "$@" 2>&1)
  after=$(cpu_ticks "$pid")
  python3 - "$out" "$((after - before))" "$(getconf CLK_TCK)" <<'PY'
import re, sys
text = sys.argv[1]
ticks, per_second = int(sys.argv[2]), int(sys.argv[3])
def ms(label):
    m = re.search(r"^\s*" + label + r"%\s+([\d.]+)(us|ms|s)\s*$", text, re.M)
    if not m:
        return float("nan")
    value, unit = float(m.group(1)), m.group(2)
    return value / 1000 if unit == "us" else value * 1000 if unit == "s" else value
rps = re.search(r"Requests/sec:\s+([\d.]+)", text)
errors = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
total = re.search(r"(\d+) requests in", text)
cpu_us = ticks / per_second * 1e6 / int(total.group(1)) if total and int(total.group(1)) else float("nan")
print(f"{float(rps.group(1)) if rps else 0:.0f} {ms('50'):.3f} {ms('99'):.3f} {errors.group(1) if errors else 0} {cpu_us:.1f}")
PY
}

declare -A best
keep() { # name "rps p50 p99 errors"
  local old=${best[$1]:-}
  if [ -z "$old" ] || [ "${2%% *}" -gt "${old%% *}" ]; then best[$1]=$2; fi
}
for _ in $(seq "$rounds"); do
  keep nginx "$(measure "$nginx_pid" "http://127.0.0.1:$nginx_port/same-size.json")"
  for i in "${!binaries[@]}"; do
    keep "static-$i" "$(measure "${pids[$i]}" "http://127.0.0.1:${ports[$i]}/content/same-size.json")"
    keep "status-$i" "$(measure "${pids[$i]}" -s "$here/status.lua" \
      "http://127.0.0.1:${ports[$i]}/api/game/status?ranking_infov2=1" -- "${sids[$i]}")"
  done
done

read -r nginx_rps nginx_p50 nginx_p99 _ nginx_cpu <<<"${best[nginx]}"
echo "reply size $size bytes; wrk -t4 -c64 -d$duration, best of $rounds rounds; $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-24s %9s %8s %8s %8s %9s %10s %7s\n' "what" "req/s" "p50 ms" "p99 ms" "x nginx" "CPU us/req" "nginx/this" "non-2xx"
printf '%-24s %9s %8s %8s %8s %9s %10s %7s\n' "nginx static" "$nginx_rps" "$nginx_p50" "$nginx_p99" "1.00" "$nginx_cpu" "1.00" "-"
for i in "${!binaries[@]}"; do
  for what in static status; do
    read -r rps p50 p99 errors cpu <<<"${best[$what-$i]}"
    ratio=$(python3 -c "print(f'{$rps / $nginx_rps:.2f}')")
    cpu_ratio=$(python3 -c "print(f'{$nginx_cpu / $cpu:.2f}')")
    printf '%-24s %9s %8s %8s %8s %9s %10s %7s\n' "${labels[$i]} $what" "$rps" "$p50" "$p99" "$ratio" "$cpu" "$cpu_ratio" "$errors"
  done
done
echo "x nginx: requests/s as a share of nginx's; nginx/this: nginx's CPU per request over this one's."
