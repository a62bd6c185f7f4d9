#!/usr/bin/env bash
# The real IDE with the mail tests' servers (tests/mail/servers/email_servers.sh): it fetches the INBOX,
# whose senders written as encoded words show by their names in the row, its avatar, the detail and the
# reader; a program it runs sends one mail and fails one whose attachment does not exist (the outbox
# shows both, with no refresh asked for, the failure with its reason); a received and a sent mail each
# open in a reader window with "Open", switch Mail / Source / Headers, find with Ctrl+F, copy and export
# (the ".eml" written holds the stored raw message byte for byte) and close, and the IDE runs on.
#   ide_mail_reader.sh IDE_BINARY
set -euo pipefail
ide=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
project=$work/Letters.tolvarine
data=$work/home/data
mkdir -p "$project" "$data/Tolvarine IDE"
cat > "$project/Main.code" <<'CODE'
Print Email.Send("bob@example.com", "Reader check", "Sent from the IDE.")
Print Email.Send("bob@example.com", "Missing file", "Has none.", "", "missing.bin")
Print "sent"
CODE
cat > "$data/Tolvarine IDE/AppSettings.json" <<'JSON'
{"smtpHost": "127.0.0.61", "smtpPort": 2525, "smtpUser": "tester", "smtpPassword": "secret",
 "emailFrom": "Reader <reader.e2e@example.com>",
 "imapHost": "127.0.0.63", "imapPort": 10143, "imapUser": "tester", "imapPassword": "correct horse"}
JSON
cat > "$work/script" <<SCRIPT
wait-window
navigator mail
mail-refresh
mail-wait 4 0
key Ctrl+R
wait-console sent
wait-idle
mail-wait 4 2
expect-outbox-error Attachment not found or not readable: missing.bin
expect-inbox-row 1 Jürgen Müller|J
expect-inbox-row 2 Bob|B
mail-row inbox 1
expect-detail-row From: Jürgen Müller <juergen@school.test>
expect-detail-row To: Prüfer <tester@example.com>
mail-open
wait-reader inbox
expect-reader-sender Jürgen Müller|J|juergen@school.test
reader-close
mail-row inbox 2
expect-detail-row CC: Carl Köhler <carl@example.com>
mail-row inbox 0
mail-open
wait-reader inbox
reader-click source
reader-key Ctrl+F
reader-type Subject
expect-reader-selection Subject
reader-click headers
reader-key Ctrl+F
reader-type Date
expect-reader-selection Date
reader-click mail
reader-click copy
reader-click source
reader-click copy
reader-export-to $work/received.eml
reader-click export
wait-file $work/received.eml Subject:
expect-clipboard-file $work/received.eml
reader-close
mail-row outbox 1
mail-open
wait-reader outbox
reader-click source
reader-key Ctrl+F
reader-type bob@example.com\n
expect-reader-selection bob@example.com
reader-click copy
reader-export-to $work/sent.eml
reader-click export
wait-file $work/sent.eml reader.e2e@example.com
expect-clipboard-file $work/sent.eml
reader-click mail
reader-close
wait-window
navigator files
open Main.code
expect-editor Print "sent"
quit
SCRIPT
HOME=$work/home XDG_DATA_HOME=$data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
  TOLVARINE_TEST_SCRIPT=$work/script QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} timeout 240 "$ide" "$project"

# What was exported is what the store keeps, byte for byte: a received message as the server gave it,
# the sent one as it went out.
python3 - "$data/Tolvarine IDE/Mail/Account.sqlite" "$work/received.eml" "$work/sent.eml" <<'PY'
import sqlite3, sys
store = sqlite3.connect(sys.argv[1])
received = open(sys.argv[2], "rb").read()
sent = open(sys.argv[3], "rb").read()
stored = [row[0].encode() if isinstance(row[0], str) else row[0]
          for row in store.execute("SELECT raw_message FROM incoming")]
assert received in stored, "the exported received mail is not a stored raw message"
(outgoing,) = store.execute("SELECT raw_message FROM outgoing WHERE subject = 'Reader check'").fetchone()
assert sent == (outgoing.encode() if isinstance(outgoing, str) else outgoing), "the exported sent mail differs"
assert received.count(b"\r\n") > 0 and sent.startswith(b"MIME-Version: 1.0\r\n")
PY
