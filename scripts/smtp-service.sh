#!/usr/bin/env bash
# The local SMTP server of the test run (scripts/smtp-server.py).
#
#   scripts/smtp-service.sh start DIR
#       Makes a test certificate authority, a certificate for "localhost" signed by it and
#       an untrusted self-signed one in DIR, starts the server on free loopback ports and
#       waits until every port accepts. DIR/env receives KEY=value lines: SMTP_HOST,
#       SMTP_PORT (the plain port with AUTH LOGIN), SMTP_USER and SMTP_PASSWORD (the login
#       the server accepts), SMTP_PORT_<BEHAVIOUR> for each behaviour of the server,
#       SMTP_CA_FILE, SMTP_MAILBOX (received messages) and SMTP_SESSIONS (session records).
#   scripts/smtp-service.sh stop DIR
#       Stops the server.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cmd=${1:?start or stop}
dir=${2:?folder}

stop() {
  if [[ -f "$dir/pid" ]]; then
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      # Gone, or a zombie that only waits to be reaped.
      state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || true)
      [[ -z "$state" || "$state" == Z ]] && break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$dir/pid"
  fi
}

certificates() {
  local ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -x509 "${ec[@]}" -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 30 \
    -subj "/CN=korvanta test authority" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
  openssl req "${ec[@]}" -keyout "$dir/server.key" -out "$dir/server.csr" -subj "/CN=localhost"
  printf '%s\n' "subjectAltName=DNS:localhost" "basicConstraints=CA:FALSE" \
    "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >"$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
    -CAcreateserial -out "$dir/server.pem" -days 30 -extfile "$dir/server.ext"
  openssl req -x509 "${ec[@]}" -keyout "$dir/untrusted.key" -out "$dir/untrusted.pem" -days 30 \
    -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost"
}

case "$cmd" in
start)
  stop
  rm -rf "$dir"
  mkdir -p "$dir"
  certificates 2>"$dir/openssl.log"
  user=korvanta@localhost
  password=$(openssl rand -hex 12)
  setsid python3 "$here/smtp-server.py" "$dir" "$user" "$password" \
    </dev/null >"$dir/server.log" 2>&1 &
  echo $! >"$dir/pid"
  for _ in $(seq 100); do
    [[ -f "$dir/ports.env" ]] && break
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    sleep 0.1
  done
  [[ -f "$dir/ports.env" ]] || { echo "smtp: the server did not start" >&2; stop; exit 1; }
  # Every port must accept before a test runs.
  while IFS='=' read -r _ port; do
    for i in $(seq 50); do
      (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
      [[ $i -eq 50 ]] && { echo "smtp: port $port does not accept" >&2; stop; exit 1; }
      sleep 0.1
    done
  done <"$dir/ports.env"
  plain=$(sed -n 's/^SMTP_PORT_PLAIN=//p' "$dir/ports.env")
  {
    echo "SMTP_HOST=127.0.0.1"
    echo "SMTP_PORT=$plain"
    echo "SMTP_USER=$user"
    echo "SMTP_PASSWORD=$password"
    cat "$dir/ports.env"
    echo "SMTP_CA_FILE=$dir/ca.pem"
    echo "SMTP_MAILBOX=$dir/mailbox"
    echo "SMTP_SESSIONS=$dir/sessions"
  } >"$dir/env.tmp"
  mv "$dir/env.tmp" "$dir/env"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
