#!/usr/bin/python3
"""An SMTP sink for the mail tests, on python3-aiosmtpd.

Listens on one loopback address with four servers:
  --plain PORT    plain SMTP with AUTH allowed in the clear (a loopback-only test server)
  587             STARTTLS offered and required before MAIL and AUTH
  465             TLS from the start
  --bare PORT     on the second address (--bare-address) at port 587, no STARTTLS at all: a client
                  must give up before AUTH there
Every server accepts any user name with the password given with --password. Each delivery is written to
FOLDER/<MAIL FROM address>.txt (replaced by the next from the same sender): the envelope lines
"MAIL FROM:<...>" and "RCPT TO:<...>", an empty line, then the DATA as received with CR LF turned into
LF. Every AUTH attempt appends "<port> <login>" to FOLDER/auth.log. The sink writes FOLDER/ready once
all servers listen and stops on SIGTERM.
"""

import argparse
import asyncio
import os
import re
import signal
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Sink:
    def __init__(self, folder):
        self.folder = folder

    async def handle_DATA(self, server, session, envelope):
        lines = ["MAIL FROM:<%s>" % envelope.mail_from]
        lines += ["RCPT TO:<%s>" % rcpt for rcpt in envelope.rcpt_tos]
        data = envelope.original_content or envelope.content
        if isinstance(data, str):
            data = data.encode("utf-8", "surrogateescape")
        text = "\n".join(lines).encode() + b"\n\n" + data.replace(b"\r\n", b"\n")
        name = re.sub(r"[^A-Za-z0-9@._+-]", "_", envelope.mail_from or "empty") + ".txt"
        temporary = os.path.join(self.folder, "." + name + ".part")
        with open(temporary, "wb") as out:
            out.write(text)
        os.replace(temporary, os.path.join(self.folder, name))
        return "250 OK"


class Logins:
    def __init__(self, folder, port, password):
        self.folder, self.port, self.password = folder, port, password

    def __call__(self, server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        login = auth_data.login.decode(errors="replace")
        with open(os.path.join(self.folder, "auth.log"), "a") as log:
            log.write("%d %s\n" % (self.port, login))
        ok = auth_data.password.decode(errors="replace") == self.password
        # handled=False: the server itself answers a refused login with 535.
        return AuthResult(success=ok, handled=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--bare-address", required=True)
    parser.add_argument("--plain", type=int, default=2525)
    parser.add_argument("--certificate", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--password", default="secret")
    parser.add_argument("--folder", required=True)
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.certificate, args.key)
    sink = Sink(args.folder)

    def factory(port, **options):
        return lambda: SMTP(sink, hostname="sink.test", authenticator=Logins(args.folder, port, args.password),
                            data_size_limit=64 << 20, **options)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    servers = [
        loop.run_until_complete(loop.create_server(factory(args.plain, auth_require_tls=False),
                                                   args.address, args.plain)),
        loop.run_until_complete(loop.create_server(factory(587, tls_context=context, require_starttls=True),
                                                   args.address, 587)),
        loop.run_until_complete(loop.create_server(factory(465, auth_require_tls=False),
                                                   args.address, 465, ssl=context)),
        loop.run_until_complete(loop.create_server(factory(1587, auth_require_tls=False),
                                                   args.bare_address, 587)),
    ]
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    loop.add_signal_handler(signal.SIGINT, loop.stop)
    with open(os.path.join(args.folder, "ready"), "w") as ready:
        ready.write(str(os.getpid()))
    loop.run_forever()
    for server in servers:
        server.close()


if __name__ == "__main__":
    main()
