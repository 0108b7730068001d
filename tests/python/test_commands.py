"""The typed command methods build the same commands as their JSON forms."""

import json
import unittest

from tamber_client import Client

from support import HAS_NOTES, drain, notes

SPEAKING = {"type": "speaking"}

# Each typed call beside the JSON command it must build.
EQUIVALENT = [
    (("join", "#a"), {"type": "join", "channel": "#a"}),
    (("join", "#a", None), {"type": "join", "channel": "#a"}),
    (("join", "#a", "k"), {"type": "join", "channel": "#a", "key": "k"}),
    (("join", ""), {"type": "join", "channel": ""}),
    (("part", "#a", "bye"), {"type": "part", "channel": "#a", "reason": "bye"}),
    (("send_message", "#a", "hi"), {"type": "send_message", "target": "#a", "text": "hi"}),
    (("send_message", "bob", "\u00e9 \U0001f600"),
     {"type": "send_message", "target": "bob", "text": "\u00e9 \U0001f600"}),
    (("send_notice", "#a", "hi"), {"type": "send_notice", "target": "#a", "text": "hi"}),
    (("send_action", "#a", "waves"), {"type": "send_action", "target": "#a", "text": "waves"}),
    (("set_nick", "other"), {"type": "set_nick", "nick": "other"}),
    (("set_topic", "#a", "news"), {"type": "set_topic", "channel": "#a", "topic": "news"}),
    (("set_topic", "#a"), {"type": "set_topic", "channel": "#a"}),
    (("set_away", "lunch"), {"type": "set_away", "message": "lunch"}),
    (("set_away",), {"type": "set_away"}),
    (("set_typing", "#a", "paused"), {"type": "set_typing", "target": "#a", "state": "paused"}),
    (("add_reaction", "#a", "m1", "+1"),
     {"type": "add_reaction", "target": "#a", "msgid": "m1", "emoji": "+1"}),
    (("remove_reaction", "#a", "m1", "+1"),
     {"type": "remove_reaction", "target": "#a", "msgid": "m1", "emoji": "+1"}),
    (("redact_message", "#a", "m1", "oops"),
     {"type": "redact_message", "target": "#a", "msgid": "m1", "reason": "oops"}),
    (("mark_read", "#a", 2**64 - 1), {"type": "mark_read", "target": "#a", "at_ms": 2**64 - 1}),
    (("fetch_history", "#a"), {"type": "fetch_history", "target": "#a", "limit": 50}),
    (("fetch_history", "#a", "m1", 0),
     {"type": "fetch_history", "target": "#a", "before_msgid": "m1", "limit": 0}),
    (("set_metadata", "avatar", "x"), {"type": "set_metadata", "key": "avatar", "value": "x"}),
    (("set_metadata", "avatar"), {"type": "set_metadata", "key": "avatar"}),
    (("subscribe_metadata", ["avatar", "url"]),
     {"type": "subscribe_metadata", "keys": ["avatar", "url"]}),
    (("whois", "bob"), {"type": "whois", "nick": "bob"}),
    (("rename_channel", "#a", "#b", "tidy"),
     {"type": "rename_channel", "channel": "#a", "new_name": "#b", "reason": "tidy"}),
    (("create_invite_link",), {"type": "create_invite_link"}),
    (("create_invite_link", "#a", "for friends"),
     {"type": "create_invite_link", "channel": "#a", "description": "for friends"}),
    (("list_invite_links",), {"type": "list_invite_links"}),
    (("delete_invite_link", "s1"), {"type": "delete_invite_link", "share_id": "s1"}),
    (("redeem_invite_code", "c1"), {"type": "redeem_invite_code", "code": "c1"}),
    (("generate_token", "files"), {"type": "generate_token", "service": "files"}),
    (("watch_nicks", ("alice", "bob")), {"type": "watch_nicks", "nicks": ["alice", "bob"]}),
    (("watch_nicks", []), {"type": "watch_nicks", "nicks": []}),
    (("unwatch_nicks", ["alice"]), {"type": "unwatch_nicks", "nicks": ["alice"]}),
    (("send_voice_signal", "#a", SPEAKING),
     {"type": "send_voice_signal", "channel": "#a", "signal": SPEAKING}),
    (("send_voice_signal", "#a", json.dumps(SPEAKING)),
     {"type": "send_voice_signal", "channel": "#a", "signal": SPEAKING}),
    (("quit",), {"type": "quit"}),
    (("quit", "bye"), {"type": "quit", "reason": "bye"}),
    (("send_raw_line", "PING x"), {"type": "send_raw_line", "line": "PING x"}),
]


def registered_client():
    """A client past registration, with every capability a command may need."""
    client = Client("mynick")
    client.handle_connected()
    caps = ("message-tags server-time echo-message draft/read-marker draft/chathistory "
            "draft/metadata-2 draft/channel-rename draft/message-redaction")
    for line in (f":srv CAP * LS :{caps}", f":srv CAP mynick ACK :{caps}",
                 ":srv 001 mynick :Welcome", ":srv 005 mynick MONITOR=100 :are supported"):
        client.handle_bytes(line.encode() + b"\r\n")
    drain(client)
    client.poll_events()
    return client


def outcome(client):
    return drain(client), client.poll_events(), client.model()


class TypedCommandTest(unittest.TestCase):
    def test_each_method_builds_its_command(self):
        for (method, *args), command in EQUIVALENT:
            with self.subTest(method=method, args=args):
                typed, by_json = registered_client(), registered_client()
                self.assertIsNone(getattr(typed, method)(*args))
                by_json.command(command)
                self.assertEqual(outcome(typed), outcome(by_json))

    def test_some_lines_on_the_wire(self):
        cases = [
            (("join", "#a"), b"JOIN #a\r\n"),
            (("join", "#a", "k"), b"JOIN #a k\r\n"),
            (("part", "#a"), b"PART #a\r\n"),
            (("set_nick", "other"), b"NICK other\r\n"),
            (("quit", "bye"), b"QUIT bye\r\n"),
            (("send_raw_line", "PING x"), b"PING x\r\n"),
        ]
        for (method, *args), line in cases:
            with self.subTest(method=method, args=args):
                client = Client("mynick")
                getattr(client, method)(*args)
                self.assertEqual(drain(client), [line])

    def test_keyword_arguments(self):
        typed, positional = Client("mynick"), Client("mynick")
        typed.join(key="k", channel="#a")
        positional.join("#a", "k")
        self.assertEqual(drain(typed), drain(positional))

    def test_failed_conversion_executes_nothing(self):
        client = registered_client()
        calls = [
            ("fetch_history", ("#a",), {"limit": 65536}),
            ("fetch_history", ("#a",), {"limit": None}),
            ("watch_nicks", (["alice", 3],), {}),
            ("set_typing", ("#a", "Active"), {}),
            ("send_message", ("#a", b"hi"), {}),
            ("join", (), {}),
        ]
        before = client.model()
        for method, args, kwargs in calls:
            with self.subTest(method=method):
                with self.assertRaises((TypeError, ValueError, OverflowError)):
                    getattr(client, method)(*args, **kwargs)
                self.assertEqual(outcome(client), ([], [], before))


class VoiceSignalTest(unittest.TestCase):
    def failure(self, signal):
        client = Client("mynick")
        with self.assertRaises(ValueError) as caught:
            client.send_voice_signal("#a", signal)
        self.assertEqual(notes(caught.exception), [])
        self.assertEqual(drain(client), [])
        return str(caught.exception)

    def test_reader_errors(self):
        syntax = self.failure("not json")
        self.assertTrue(syntax.startswith("invalid voice signal: expected ident at line 1"),
                        syntax)
        unknown = self.failure({"type": "shout"})
        self.assertTrue(unknown.startswith("invalid voice signal: unknown variant `shout`, "
                                           "expected one of `join`, "), unknown)
        self.assertRegex(unknown, r" at line 1 column \d+$")
        self.assertEqual(self.failure({"type": "join"}),
                         "invalid voice signal: missing field `channel`")

    def test_json_dumps_errors_pass_unchanged(self):
        client = Client("mynick")
        with self.assertRaises(TypeError) as caught:
            client.send_voice_signal("#a", {1, 2})
        self.assertIn("not JSON serializable", str(caught.exception))
        self.assertEqual(notes(caught.exception), [])

    def test_channel_is_converted_first(self):
        client = Client("mynick")
        with self.assertRaises(TypeError) as caught:
            client.send_voice_signal(5, {1, 2})
        self.assertEqual(str(caught.exception), "'int' object is not an instance of 'str'")
        if HAS_NOTES:
            self.assertEqual(notes(caught.exception), ["while processing 'channel'"])


if __name__ == "__main__":
    unittest.main()
