#!/usr/bin/env python3
"""A Dovecot IMAP server for the mail tests, in a folder of its own, in the foreground.

    python3 tests/mail/servers/dovecot.py --address 127.0.0.2 --folder /tmp/imap-test

listens on the address at 993 (TLS), 143 (STARTTLS) and a plain port (10143 unless --plain-port), with
one user (--user, --password) whose inbox holds the .eml fixtures of tests/mail/messages (or the
--message files given, each optionally followed by ":" and maildir flags, S for \\Seen, T for \\Deleted).
The certificate is made now, for the address and "localhost", and written to FOLDER/cert.pem for the
client to trust. --no-uidplus leaves UIDPLUS out of the capabilities; --no-tls makes a server that offers
no TLS at all (no 993, no STARTTLS). Stop it with Ctrl+C or SIGTERM.
Needs root (the ports below 1024, and Dovecot's own users) and the dovecot-imapd package.
"""
import argparse
import os
import pwd
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "messages")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--address", default="127.0.0.2")
    parser.add_argument("--folder", required=True)
    parser.add_argument("--plain-port", type=int, default=10143)
    parser.add_argument("--user", default="tester")
    parser.add_argument("--password", default="correct horse")
    parser.add_argument("--message", action="append", default=[])
    parser.add_argument("--no-uidplus", action="store_true")
    parser.add_argument("--no-tls", action="store_true")
    parser.add_argument("--dovecot", default=shutil.which("dovecot") or "/usr/sbin/dovecot")
    args = parser.parse_args()

    folder = os.path.abspath(args.folder)
    os.makedirs(folder, exist_ok=True)
    os.chmod(folder, 0o755)
    mail_user = pwd.getpwnam("dovecot")

    # A key and certificate made now: IP SAN for the address, so the client checks a real name.
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
         "-keyout", os.path.join(folder, "key.pem"), "-out", os.path.join(folder, "cert.pem"),
         "-subj", "/CN=" + args.address,
         "-addext", "subjectAltName=IP:%s,DNS:localhost" % args.address],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    # A second user, "ready" (password "ready"), whose login tells the test fixtures the server is up
    # without counting as one of the test user's.
    with open(os.path.join(folder, "passwd"), "w") as f:
        f.write("%s:{PLAIN}%s\nready:{PLAIN}ready\n" % (args.user, args.password))
    os.chmod(os.path.join(folder, "passwd"), 0o644)

    # The inbox: one maildir file per message, named so that their order is their UID order.
    maildir = os.path.join(folder, "mail", args.user)
    for sub in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(maildir, sub), exist_ok=True)
    messages = args.message or [os.path.join(FIXTURES, n) for n in sorted(os.listdir(FIXTURES)) if n.endswith(".eml")]
    for i, entry in enumerate(messages, start=1):
        path, _, flags = entry.partition(":") if not os.path.exists(entry) else (entry, "", "")
        with open(path, "rb") as f:
            data = f.read()
        name = "%d.M%dP1.tolvarine,S=%d:2,%s" % (1700000000 + i, i, len(data), "".join(sorted(flags)))
        with open(os.path.join(maildir, "cur", name), "wb") as f:
            f.write(data)
    for root, dirs, files in os.walk(os.path.join(folder, "mail")):
        for n in dirs + files:
            os.chown(os.path.join(root, n), mail_user.pw_uid, mail_user.pw_gid)
    os.chown(os.path.join(folder, "mail"), mail_user.pw_uid, mail_user.pw_gid)

    capability = ""
    if args.no_uidplus:
        capability = "imap_capability = IMAP4rev1 LITERAL+ SASL-IR LOGIN-REFERRALS ID ENABLE IDLE NAMESPACE\n"
    config = os.path.join(folder, "dovecot.conf")
    with open(config, "w") as f:
        f.write("""protocols = imap
listen = {address}
base_dir = {folder}/run
state_dir = {folder}/state
log_path = {folder}/dovecot.log
ssl = {ssl}
ssl_cert = <{folder}/cert.pem
ssl_key = <{folder}/key.pem
disable_plaintext_auth = no
auth_mechanisms = plain login
# A refused login answers at once: Dovecot waits 2 s by default, and more after each failure from one
# address (its auth penalty: 4, 8, then 15 s, kept for the server's life), and the tests try wrong
# passwords often, one after another, against one server.
auth_failure_delay = 0
service anvil {{
  unix_listener anvil-auth-penalty {{
    mode = 0
  }}
}}
default_internal_user = dovecot
default_login_user = dovenull
first_valid_uid = {uid}
mail_location = maildir:{folder}/mail/%u
{capability}passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {folder}/passwd
}}
userdb {{
  driver = static
  args = uid={uid} gid={gid} home={folder}/mail/%u
}}
service imap-login {{
  inet_listener imap {{
    port = 143
  }}
{imaps}  inet_listener plain {{
    port = {plain}
  }}
}}
""".format(address=args.address, folder=folder, uid=mail_user.pw_uid, gid=mail_user.pw_gid,
           capability=capability, plain=args.plain_port, ssl="no" if args.no_tls else "yes",
           imaps="" if args.no_tls else "  inet_listener imaps {\n    port = 993\n    ssl = yes\n  }\n"))
    sys.stdout.flush()
    os.execv(args.dovecot, [args.dovecot, "-F", "-c", config])


if __name__ == "__main__":
    main()
