#!/usr/bin/env python3
"""Prints, as one JSON object, what Python's own e-mail package reads from each message file given:
{"msg_01.txt": {"subject": ..., "from": ..., "body": ..., "attachments": [[name, size], ...]}, ...}.

The mail decoding test compares the IDE's reader with these fields. The rules for what a part is follow
the reader's (the first text/plain that is not attached is the body; a part that is attached, names a
file or holds an application's data is an attachment), so that what differs is how the two read a part,
not which parts they look at.
"""

import email
import email.policy
import json
import sys


def text_of(part):
    try:
        return part.get_content()
    except Exception:  # a charset Python does not know, a payload it cannot decode
        payload = part.get_payload(decode=True) or b""
        return payload.decode("utf-8", "replace")


def leaves(part):
    """The parts of a multipart, nested ones followed; a message inside a message is one leaf."""
    if part.get_content_maintype() == "multipart" and part.is_multipart():
        for inner in part.get_payload():
            yield from leaves(inner)
    else:
        yield part


def fields(path):
    with open(path, "rb") as file:
        message = email.message_from_binary_file(file, policy=email.policy.default)
    body = None
    attachments = []
    if not message.is_multipart():
        maintype = message.get_content_maintype()
        body = text_of(message) if maintype == "text" else ""
        if message.get_content_type() == "text/html":
            body = None  # the reader reduces HTML to text; not compared
    else:
        for part in leaves(message):
            disposition = part.get_content_disposition()
            name = part.get_filename()
            kind = part.get_content_type()
            if kind == "text/plain" and disposition == "inline" and name and body is None:
                body = text_of(part)
            elif disposition == "attachment" or name is not None or kind.startswith("application/"):
                attachments.append([name or "", len(part.get_payload(decode=True) or b"")])
            elif kind == "text/plain" and body is None:
                body = text_of(part)
        if body is None:
            body = ""
    return {
        "subject": str(message.get("subject", "")),
        "from": str(message.get("from", "")),
        "body": body,
        "attachments": attachments,
    }


def main():
    result = {}
    for path in sys.argv[1:]:
        name = path.rsplit("/", 1)[-1]
        try:
            result[name] = fields(path)
        except Exception as error:  # a message Python itself cannot read is left out, named
            result[name] = {"error": str(error)}
    json.dump(result, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
