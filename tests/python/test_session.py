"""A whole session through Client, with scripted server lines."""

import base64
import datetime
import unittest

from tamber_client import Client

from support import drain, feed


def types_of(events):
    return [event["type"] for event in events]


class SessionTest(unittest.TestCase):
    def test_registration_sasl_join_messages_and_model(self):
        client = Client("mynick", username="me", realname="My Name",
                        sasl={"mechanism": "plain", "username": "acct", "password": "secret"})
        client.tick(1000, 1_765_000_000_000)
        client.handle_connected()
        burst = drain(client)
        self.assertTrue(burst[0].startswith(b"CAP LS 302"), burst)
        self.assertIn(b"NICK mynick\r\n", burst)

        feed(client, ":srv CAP * LS :sasl message-tags server-time echo-message")
        requested = b"".join(drain(client))
        self.assertIn(b"CAP REQ", requested)
        self.assertIn(b"sasl", requested)

        feed(client, ":srv CAP mynick ACK :sasl message-tags server-time echo-message")
        self.assertIn(b"AUTHENTICATE PLAIN\r\n", drain(client))
        feed(client, "AUTHENTICATE +")
        payload = base64.b64encode(b"\0acct\0secret")
        self.assertEqual(drain(client), [b"AUTHENTICATE " + payload + b"\r\n"])
        feed(client, ":srv 900 mynick mynick!me@host acct :You are now logged in as acct",
             ":srv 903 mynick :SASL authentication successful")
        self.assertIn(b"CAP END\r\n", drain(client))
        events = client.poll_events()
        self.assertIn({"type": "logged_in", "account": "acct"}, events)
        self.assertIn("capabilities_acknowledged", types_of(events))

        feed(client, ":srv 001 mynick :Welcome to the network",
             ":srv 005 mynick CHANTYPES=# NETWORK=Example :are supported")
        events = client.poll_events()
        self.assertIn({"type": "registered", "nick": "mynick"}, events)

        client.join("#tamber")
        self.assertEqual(drain(client), [b"JOIN #tamber\r\n"])
        feed(client, ":mynick!me@host JOIN #tamber",
             ":srv 353 mynick = #tamber :@mynick alice",
             ":srv 366 mynick #tamber :End of /NAMES list.",
             "@time=2026-12-15T08:00:00.000Z;msgid=abc :alice!a@host PRIVMSG #tamber :hi there")
        client.send_message("#tamber", "hello alice")
        self.assertEqual(drain(client)[-1], b"PRIVMSG #tamber :hello alice\r\n")
        feed(client, "@msgid=def :mynick!me@host PRIVMSG #tamber :hello alice")
        events = client.poll_events()
        self.assertIn("model_changed", types_of(events))

        model = client.model()
        self.assertEqual(model["me"]["nick"], "mynick")
        channel = model["channels"]["#tamber"]
        self.assertEqual(channel["name"], "#tamber")
        self.assertEqual(channel["members"]["mynick"]["prefixes"], "@")
        self.assertIn("alice", channel["members"])
        texts = [(m["sender"], m["text"], m["own"]) for m in channel["log"]["messages"]]
        self.assertEqual(texts, [("alice", "hi there", False), ("mynick", "hello alice", True)])
        first = channel["log"]["messages"][0]
        self.assertEqual(first["msgid"], "abc")
        stamp = datetime.datetime(2026, 12, 15, 8, tzinfo=datetime.timezone.utc)
        self.assertEqual(first["key"]["time_ms"], int(stamp.timestamp()) * 1000)

        feed(client, "PING :keepalive")
        self.assertEqual(drain(client), [b"PONG keepalive\r\n"])
        client.quit("bye")
        self.assertEqual(drain(client), [b"QUIT bye\r\n"])
        client.handle_disconnected()
        self.assertIn("reconnect_after", types_of(client.poll_events()))
        after = client.model()
        self.assertEqual(after["channels"]["#tamber"]["members"], {})
        self.assertEqual(len(after["channels"]["#tamber"]["log"]["messages"]), 2)


if __name__ == "__main__":
    unittest.main()
