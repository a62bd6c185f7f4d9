#!/usr/bin/env bash
# The servers of the Email module's program tables:
#   email_servers.sh start FOLDER    the SMTP sink (smtp_sink.sh) in FOLDER/smtp, and a Dovecot
#                                    (dovecot.py) on 127.0.0.63 in FOLDER/imap whose INBOX holds
#                                    tests/mail/module/*.eml (1 and 4 read, 2 and 3 unread); user "tester",
#                                    password "correct horse"; both certificates in FOLDER/trusted.pem
#   email_servers.sh stop FOLDER
set -euo pipefail
action=${1:?start or stop}
folder=${2:?folder}
here=$(cd "$(dirname "$0")" && pwd)
messages=$(cd "$here/../module" && pwd)

stop_imap() {
  if [ -f "$folder/imap.pid" ]; then
    pid=$(cat "$folder/imap.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$folder/imap.pid"
  fi
  # FOLDER/imap names where the server keeps its files (see start).
  if [ -L "$folder/imap" ]; then rm -rf "$(readlink "$folder/imap")"; fi
  rm -rf "$folder/imap"
}

logs_in() { # the login of dovecot.py's user "ready" on the plain port
  /usr/bin/python3 -c '
import imaplib
connection = imaplib.IMAP4("127.0.0.63", 10143, timeout=30)
connection.login("ready", "ready")
connection.logout()' 2>/dev/null
}

# The addresses are fixed, so two test runs on one machine would bind the same ones: the servers hold a
# lock per address (descriptors 8 and 9, which they inherit) and a second run waits for the first one's
# servers to stop. DovecotServer.cpp takes the same files for its own addresses.
lock_addresses() {
  local fd=8 address
  for address in 127.0.0.61 127.0.0.63; do
    local lock=/tmp/tolvarine-mail-servers-$address.lock
    eval "exec $fd>>\"\$lock\""
    if ! flock -w 600 $fd; then
      echo "another test run on this machine held $address for ten minutes ($lock)" >&2
      exit 1
    fi
    fd=$((fd + 1))
  done
}

case $action in
start)
  stop_imap
  bash "$here/smtp_sink.sh" stop "$folder/smtp"
  lock_addresses
  bash "$here/smtp_sink.sh" start "$folder/smtp"
  # Dovecot's own users (dovecot, dovenull) read its files, which a build folder inside a private one
  # (mode 0700, as mktemp makes) would keep from them: they live in a folder of their own under /tmp,
  # which FOLDER/imap names.
  imap=$(mktemp -d /tmp/tolvarine-imap-XXXXXX)
  ln -s "$imap" "$folder/imap"
  setsid /usr/bin/python3 "$here/dovecot.py" --address 127.0.0.63 --folder "$imap" \
    --message "$messages/1-weekly.eml:S" --message "$messages/2-files.eml" \
    --message "$messages/3-greetings.eml" --message "$messages/4-quoted.eml:S" \
    >"$folder/imap.log" 2>&1 </dev/null &
  echo $! >"$folder/imap.pid"
  exec 8>&- 9>&-
  # Up once a login went through: Dovecot starts its login and authentication processes at the first
  # connection, which on a busy machine took longer than a client's time to connect.
  deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if (exec 3<>/dev/tcp/127.0.0.63/993) 2>/dev/null && logs_in; then
      cat "$folder/smtp/cert.pem" "$folder/imap/cert.pem" >"$folder/trusted.pem"
      exit 0
    fi
    kill -0 "$(cat "$folder/imap.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "Dovecot did not start:" >&2
  cat "$folder/imap.log" "$folder/imap/dovecot.log" >&2 2>/dev/null || true
  exit 1
  ;;
stop)
  stop_imap
  bash "$here/smtp_sink.sh" stop "$folder/smtp"
  ;;
*) echo "usage: email_servers.sh start|stop FOLDER" >&2; exit 2 ;;
esac
