"""Small helpers shared by the Python tests of tamber_client."""

import json
import sys
import types

from tamber_client import Client


def drain(client):
    """Every outbound chunk queued on `client`, in order, as bytes."""
    chunks = []
    while (chunk := client.poll_transmit()) is not None:
        chunks.append(chunk)
    return chunks


def feed(client, *lines):
    """Hands the server lines to `client`, each ended by CR LF."""
    client.handle_bytes("".join(line + "\r\n" for line in lines).encode())


def fresh_client(nick="mynick", **options):
    """A client with nothing queued."""
    return Client(nick, **options)


class FakeJson:
    """Replaces the `json` module in sys.modules while in use, with hooks on loads and dumps."""

    def __init__(self, loads=None, dumps=None):
        self.module = types.ModuleType("json")
        self.module.loads = loads or json.loads
        self.module.dumps = dumps or json.dumps

    def __enter__(self):
        self.saved = sys.modules["json"]
        sys.modules["json"] = self.module
        return self.module

    def __exit__(self, *exc):
        sys.modules["json"] = self.saved
        return False


def notes(exception):
    """The notes attached to `exception` (none before Python 3.11)."""
    return getattr(exception, "__notes__", [])


HAS_NOTES = sys.version_info >= (3, 11)


def check_reader_refusals(test, call, prefix, cases):
    """Each (argument, text) of `cases` makes `call` raise ValueError beginning with `prefix`
    and carrying no note; the whole message is `text` when that is not None."""
    for argument, text in cases:
        with test.subTest(argument):
            with test.assertRaises(ValueError) as caught:
                call(argument)
            message = str(caught.exception)
            test.assertTrue(message.startswith(prefix), message)
            if text:
                test.assertEqual(message, text)
            test.assertEqual(notes(caught.exception), [])
