#!/usr/bin/env bash
# Starts or stops the SMTP sink of the mail tests (smtp_sink.py) with a certificate made here:
#   smtp_sink.sh start FOLDER    FOLDER/cert.pem, FOLDER/key.pem, deliveries in FOLDER/outbox
#   smtp_sink.sh stop FOLDER
# The sink listens on 127.0.0.61 (plain 2525, STARTTLS 587, TLS 465) and on 127.0.0.62:587 without TLS.
# Ports below 1024 need root, as the tests run.
set -euo pipefail
action=${1:?start or stop}
folder=${2:?folder}
here=$(cd "$(dirname "$0")" && pwd)

stop() {
  if [ -f "$folder/pid" ]; then
    pid=$(cat "$folder/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$folder/pid"
  fi
}

case $action in
start)
  stop
  rm -rf "$folder"
  mkdir -p "$folder/outbox"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=sink.test \
    -addext "subjectAltName=IP:127.0.0.61,IP:127.0.0.62" \
    -keyout "$folder/key.pem" -out "$folder/cert.pem" >/dev/null 2>&1
  setsid /usr/bin/python3 "$here/smtp_sink.py" --address 127.0.0.61 --bare-address 127.0.0.62 \
    --certificate "$folder/cert.pem" --key "$folder/key.pem" --folder "$folder/outbox" \
    >"$folder/sink.log" 2>&1 </dev/null &
  echo $! >"$folder/pid"
  for _ in $(seq 200); do
    [ -f "$folder/outbox/ready" ] && exit 0
    kill -0 "$(cat "$folder/pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "the SMTP sink did not start:" >&2
  cat "$folder/sink.log" >&2
  exit 1
  ;;
stop) stop ;;
*) echo "usage: smtp_sink.sh start|stop FOLDER" >&2; exit 2 ;;
esac
