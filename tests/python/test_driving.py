"""The engine-driving methods: transport, bytes, clock, deadlines, chunks, events, model and
commands given as JSON."""

import json
import unittest

from tamber_client import Client

from support import FakeJson, check_reader_refusals, drain, feed, notes

MODEL_KEYS = ["me", "channels", "conversations", "people", "whois", "retention", "next_seq"]


class FreshClientTest(unittest.TestCase):
    def test_nothing_is_queued(self):
        client = Client("mynick")
        self.assertIsNone(client.poll_timeout())
        self.assertIsNone(client.poll_transmit())
        self.assertEqual(client.poll_events(), [])
        self.assertEqual(client.poll_events(), [])

    def test_model_of_a_fresh_client(self):
        model = Client("mynick").model()
        self.assertEqual(list(model), MODEL_KEYS)
        for key in ("channels", "conversations", "people", "whois"):
            self.assertEqual(model[key], {})
        self.assertEqual(model["me"]["nick"], "mynick")
        self.assertEqual(model["next_seq"], 0)


class TransportTest(unittest.TestCase):
    def test_registration_lines_one_per_call(self):
        client = Client("mynick")
        client.tick(1000, 0)
        self.assertIsNone(client.handle_connected())
        first = client.poll_transmit()
        self.assertIsInstance(first, bytes)
        self.assertTrue(first.startswith(b"CAP LS 302"))
        rest = drain(client)
        self.assertIn(b"NICK mynick\r\n", rest)
        for line in [first] + rest:
            self.assertTrue(line.endswith(b"\r\n"))
            self.assertEqual(line.count(b"\n"), 1)
        self.assertIsNone(client.poll_transmit())
        deadline = client.poll_timeout()
        self.assertIsInstance(deadline, int)
        self.assertGreater(deadline, 1000)

    def test_disconnect_queues_a_reconnect(self):
        client = Client("mynick")
        client.handle_connected()
        drain(client)
        self.assertIsNone(client.handle_disconnected())
        types = [event["type"] for event in client.poll_events()]
        self.assertIn("reconnect_after", types)

    def test_handle_bytes(self):
        client = Client("mynick")
        self.assertIsNone(client.handle_bytes(b""))
        client.handle_bytes(b"PING :a")
        self.assertEqual(drain(client), [])  # a partial line waits for the rest
        client.handle_bytes(bytearray(b"bc\r\n"))
        self.assertEqual(drain(client), [b"PONG abc\r\n"])
        client.handle_bytes(data=[80, 73, 78, 71, 32, 120, 10])
        self.assertEqual(drain(client), [b"PONG x\r\n"])

    def test_huge_deadline_survives_as_int(self):
        client = Client("mynick")
        client.tick(2**64 - 1, 2**64 - 1)
        client.handle_connected()
        deadline = client.poll_timeout()
        self.assertEqual(deadline, 2**64 - 1)  # deadline arithmetic saturates


class EventsTest(unittest.TestCase):
    def test_events_come_as_dicts_once(self):
        client = Client("mynick")
        client.handle_connected()
        feed(client, ":srv 005 mynick NETWORK=Example :are supported")
        events = client.poll_events()
        self.assertIsInstance(events, list)
        self.assertTrue(all(isinstance(event, dict) for event in events))
        self.assertTrue(all(list(event)[0] == "type" for event in events))
        self.assertIn({"type": "isupport_token", "token": "NETWORK", "value": "Example"},
                      events)
        self.assertEqual(client.poll_events(), [])

    def test_failing_loads_leaves_the_events_queued(self):
        client = Client("mynick")
        client.handle_connected()
        client.handle_disconnected()

        def broken(text):
            raise ZeroDivisionError("loads failed")

        with FakeJson(loads=broken):
            with self.assertRaises(ZeroDivisionError):
                client.poll_events()
        events = client.poll_events()
        self.assertIn("reconnect_after", [event["type"] for event in events])
        self.assertEqual(client.poll_events(), [])

    def test_json_module_is_looked_up_on_every_call(self):
        client = Client("mynick")
        seen = []
        with FakeJson(loads=lambda text: seen.append(text) or "replaced"):
            self.assertEqual(client.poll_events(), "replaced")
        self.assertEqual(seen, ["[]"])
        self.assertEqual(client.poll_events(), [])

    def test_model_goes_through_json_loads(self):
        client = Client("mynick")
        seen = []
        with FakeJson(loads=lambda text: seen.append(text) or "replaced"):
            self.assertEqual(client.model(), "replaced")
        self.assertEqual(list(json.loads(seen[0])), MODEL_KEYS)


class CommandTest(unittest.TestCase):
    def lines_of(self, command):
        client = Client("mynick")
        self.assertIsNone(client.command(command))
        return drain(client)

    def test_text_and_object_do_the_same(self):
        expected = self.lines_of('{"type":"quit"}')
        self.assertTrue(expected and expected[0].startswith(b"QUIT"), expected)
        self.assertEqual(self.lines_of({"type": "quit"}), expected)
        self.assertEqual(self.lines_of('{"type":"quit"} \r\n'), expected)
        self.assertEqual(self.lines_of(command='["quit", null]'), expected)

    def test_reader_errors(self):
        client = Client("mynick")
        cases = [
            ('{"type":"quit"} x', "invalid command: trailing characters at line 1 column 17"),
            ('{"type": "jion", "channel": "#a"}', None),
            ('{"type": "join"}', "invalid command: missing field `channel`"),
            ("hello", None),
            ({"type": "quit", "reason": float("nan")}, None),
        ]
        check_reader_refusals(self, client.command, "invalid command: ", cases)
        self.assertEqual(drain(client), [])

    def test_json_dumps_errors_pass_unchanged(self):
        client = Client("mynick")
        for value in (object(), {"type": "quit", "reason": {1}}):
            with self.assertRaises(TypeError) as caught:
                client.command(value)
            self.assertIn("not JSON serializable", str(caught.exception))
            self.assertEqual(notes(caught.exception), [])
        self.assertEqual(drain(client), [])


if __name__ == "__main__":
    unittest.main()
