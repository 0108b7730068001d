"""The calling frame: argument matching, conversions and their errors, the borrow flag."""

import sys
import threading
import unittest

from tamber_client import Client

from support import HAS_NOTES, FakeJson, drain, notes


class Index:
    """An object that is no int but converts through __index__."""

    def __init__(self, value, hook=None):
        self.value = value
        self.hook = hook

    def __index__(self):
        if self.hook:
            self.hook()
        return self.value


class MatchingTest(unittest.TestCase):
    def setUp(self):
        self.client = Client("mynick")

    def assertTypeError(self, text, call, *args, **kwargs):
        with self.assertRaises(TypeError) as caught:
            call(*args, **kwargs)
        self.assertEqual(str(caught.exception), text)
        return caught.exception

    def test_messages(self):
        c = self.client
        cases = [
            ("Client.join() missing 1 required positional argument: 'channel'", c.join, (), {}),
            ("Client.add_reaction() missing 2 required positional arguments: 'msgid' and 'emoji'",
             c.add_reaction, ("#c",), {}),
            ("Client.add_reaction() missing 3 required positional arguments: 'target', 'msgid', "
             "and 'emoji'", c.add_reaction, (), {}),
            ("Client.add_reaction() missing 1 required positional argument: 'msgid'",
             c.add_reaction, ("#c",), {"emoji": "x"}),
            ("Client.join() takes from 1 to 2 positional arguments but 3 were given",
             c.join, ("#a", "k", "x"), {}),
            ("Client.set_nick() takes 1 positional arguments but 2 were given",
             c.set_nick, ("a", "b"), {}),
            ("Client.set_away() takes from 0 to 1 positional arguments but 2 were given",
             c.set_away, ("a", "b"), {}),
            ("Client.tick() takes 2 positional arguments but 3 were given", c.tick, (1, 2, 3), {}),
            ("Client.__new__() takes 1 positional arguments but 2 were given", Client, ("a", "b"),
             {}),
            ("Client.__new__() missing 1 required positional argument: 'nick'", Client, (), {}),
            ("Client.from_config() missing 1 required positional argument: 'config'",
             Client.from_config, (), {}),
            ("Client.join() got multiple values for argument 'channel'", c.join, ("#a",),
             {"channel": "#b"}),
            ("Client.join() got an unexpected keyword argument 'chan'", c.join, (),
             {"chan": "#a"}),
            ("Client.__new__() got an unexpected keyword argument 'Username'", Client, ("a",),
             {"Username": "b"}),
            ("Client.tick() missing 1 required positional argument: 'unix_ms'", c.tick, (0,), {}),
        ]
        for text, call, args, kwargs in cases:
            with self.subTest(text):
                self.assertTypeError(text, call, *args, **kwargs)

    def test_order_of_checks(self):
        # Surplus positional arguments before keywords, keywords before missing parameters.
        self.assertTypeError("Client.join() takes from 1 to 2 positional arguments but 3 were "
                             "given", self.client.join, 1, 2, 3, chan=1)
        self.assertTypeError("Client.add_reaction() got an unexpected keyword argument 'x'",
                             self.client.add_reaction, x=1)
        # Matching comes before any conversion.
        self.assertTypeError("Client.join() got an unexpected keyword argument 'chan'",
                             self.client.join, 5, chan=5)

    def test_keywords_fill_positional_parameters(self):
        self.client.join(key="k", channel="#a")
        self.client.tick(monotonic_ms=5, unix_ms=6)
        self.client.fetch_history(limit=5, target="#a")

    def test_methods_without_arguments_refuse_any(self):
        for call in (self.client.poll_events, self.client.list_invite_links,
                     self.client.poll_transmit, self.client.model):
            with self.subTest(call.__name__):
                with self.assertRaises(TypeError):
                    call(1)
                with self.assertRaises(TypeError):
                    call(x=1)


class ConversionTest(unittest.TestCase):
    def setUp(self):
        self.client = Client("mynick")

    def check(self, exception_type, text, parameter, call, *args, **kwargs):
        with self.assertRaises(exception_type) as caught:
            call(*args, **kwargs)
        if text is not None:
            self.assertEqual(str(caught.exception), text)
        if HAS_NOTES:
            self.assertEqual(notes(caught.exception),
                             [f"while processing '{parameter}'"] if parameter else [])
        self.assertEqual(drain(self.client), [])
        return caught.exception

    def test_text(self):
        c = self.client
        self.check(TypeError, "'int' object is not an instance of 'str'", "nick", c.set_nick, 5)
        self.check(TypeError, "'None' is not an instance of 'str'", "nick", c.set_nick, None)
        self.check(TypeError, "'bytes' object is not an instance of 'str'", "text",
                   c.send_message, "#a", b"hi")
        self.check(UnicodeEncodeError, None, "text", c.send_message, "#a", "\ud800")
        self.check(TypeError, "'int' object is not an instance of 'str'", "key", c.join, "#a", 5)

    def test_text_subclass_is_accepted(self):
        class Name(str):
            pass
        self.assertIsNone(self.client.set_nick(Name("other")))
        self.assertIsNone(self.client.watch_nicks([Name("other")]))

    def test_text_list(self):
        c = self.client
        self.check(TypeError, None, "nicks", c.watch_nicks, "alice")
        self.check(TypeError, "'set' object is not an instance of 'Sequence'", "nicks",
                   c.watch_nicks, {"alice"})
        self.check(TypeError, "'dict' object is not an instance of 'Sequence'", "keys",
                   c.subscribe_metadata, {"a": 1})
        self.check(TypeError, "'None' is not an instance of 'Sequence'", "nicks",
                   c.watch_nicks, None)
        self.check(TypeError, "'generator' object is not an instance of 'Sequence'", "nicks",
                   c.watch_nicks, (n for n in ["a"]))
        self.check(TypeError, "'int' object is not an instance of 'str'", "nicks",
                   c.watch_nicks, ("alice", 3))
        self.check(TypeError, "'int' object is not an instance of 'str'", "nicks",
                   c.watch_nicks, b"ab")

    def test_text_list_errors_of_the_sequence_itself(self):
        class Broken:
            def __len__(self):
                raise KeyError("no length")

            def __getitem__(self, i):
                if i == 0:
                    return "alice"
                raise ZeroDivisionError("iteration failed")

        self.check(ZeroDivisionError, "iteration failed", "nicks", self.client.watch_nicks,
                   Broken())

    def test_lying_length_is_only_a_hint(self):
        class Liar:
            def __init__(self, items):
                self.items = items

            def __len__(self):
                return sys.maxsize

            def __getitem__(self, i):
                return self.items[i]

        self.client.watch_nicks(Liar(["alice", "bob"]))
        self.client.handle_bytes(Liar(list(b"PING :x\r\n")))
        self.assertEqual(drain(self.client), [b"MONITOR + alice,bob\r\n", b"PONG x\r\n"])

    def test_unsigned_64(self):
        c = self.client
        c.mark_read("#a", 0)
        c.mark_read("#a", 2**64 - 1)
        c.mark_read("#a", True)
        c.mark_read("#a", Index(7))
        drain(c)
        self.check(OverflowError, None, "at_ms", c.mark_read, "#a", -1)
        self.check(OverflowError, None, "at_ms", c.mark_read, "#a", 2**64)
        self.check(TypeError, None, "at_ms", c.mark_read, "#a", 1.5)
        self.check(TypeError, None, "at_ms", c.mark_read, "#a", None)
        self.check(TypeError, None, "at_ms", c.mark_read, "#a", "5")
        self.check(OverflowError, None, "monotonic_ms", c.tick, -1, 0)
        self.check(OverflowError, None, "monotonic_ms", c.tick, 2**64, 0)
        self.check(OverflowError, None, "unix_ms", c.tick, 0, 2**64)
        c.tick(2**64 - 1, 0)

    def test_tick_stops_at_the_first_failure(self):
        looked = []
        with self.assertRaises(OverflowError):
            self.client.tick(-1, Index(0, lambda: looked.append(1)))
        self.assertEqual(looked, [])

    def test_history_limit(self):
        c = self.client
        for limit in (0, 65535, Index(10)):
            c.fetch_history("#a", None, limit)
        drain(c)
        out_of_range = "out of range integral type conversion attempted"
        self.check(OverflowError, out_of_range, "limit", c.fetch_history, "#a", limit=65536)
        self.check(OverflowError, out_of_range, "limit", c.fetch_history, "#a", limit=-1)
        self.check(OverflowError, None, "limit", c.fetch_history, "#a", limit=2**63)
        self.check(TypeError, None, "limit", c.fetch_history, "#a", limit=None)

    def test_bytes_like(self):
        c = self.client
        out_of_range = "out of range integral type conversion attempted"
        self.check(TypeError, None, "data", c.handle_bytes, "PING x\r\n")
        self.check(OverflowError, out_of_range, "data", c.handle_bytes, [256])
        self.check(OverflowError, out_of_range, "data", c.handle_bytes, [-1])
        self.check(OverflowError, None, "data", c.handle_bytes, [2**64])
        self.check(TypeError, "'None' is not an instance of 'Sequence'", "data", c.handle_bytes,
                   None)
        self.check(TypeError, "'int' object is not an instance of 'Sequence'", "data",
                   c.handle_bytes, 5)
        self.check(TypeError, None, "data", c.handle_bytes, [1.0])

    def test_same_bytes_in_every_form(self):
        line = b"PING :x\r\n"
        for form in (line, bytearray(line), list(line), tuple(line), memoryview(line)):
            with self.subTest(type(form).__name__):
                client = Client("mynick")
                client.handle_bytes(form)
                self.assertEqual(drain(client), [b"PONG x\r\n"])

    def test_typing_state(self):
        c = self.client
        for state in ("active", "paused", "done"):
            c.set_typing("#a", state)
        drain(c)
        cases = [
            ("Active", '"Active"'),
            (" active", '" active"'),
            ("", '""'),
            ('say "hi"', '"say \\"hi\\""'),
            ("a\nb\tc\r\0", '"a\\nb\\tc\\r\\0"'),
            ("back\\slash 'single'", "\"back\\\\slash 'single'\""),
            ("\u00e9t\u00e9", '"\u00e9t\u00e9"'),
            ("e\u0301", '"e\\u{301}"'),
            ("nb\u00a0sp\u200b\u2028\x7f\ue000\U000e0001", '"nb\\u{a0}sp\\u{200b}\\u{2028}'
             '\\u{7f}\\u{e000}\\u{e0001}"'),
            ("\U0010ffff\u0378", '"\\u{10ffff}\\u{378}"'),
        ]
        for given, quoted in cases:
            with self.subTest(given):
                self.check(ValueError, f"invalid typing state: {quoted}, expected active, paused "
                           "or done", None, c.set_typing, "#a", given)
        self.check(TypeError, "'int' object is not an instance of 'str'", "state", c.set_typing,
                   "#a", 1)

    def test_failure_leaves_the_object_usable(self):
        with self.assertRaises(TypeError):
            self.client.rename_channel("#a", "#b", 5)
        self.assertIsNone(self.client.rename_channel("#a", "#b"))


class BorrowFlagTest(unittest.TestCase):
    """Python code that a conversion or the JSON bridge runs executes while the flag is held;
    from there calls on the same object, from this thread or another, meet the flag."""

    def setUp(self):
        self.client = Client("mynick")

    def outcome(self, call):
        try:
            call()
            return "ok"
        except RuntimeError as error:
            return str(error)

    def in_thread(self, call):
        result = []
        thread = threading.Thread(target=lambda: result.append(self.outcome(call)))
        thread.start()
        thread.join()
        return result[0]

    def test_exclusive_call_blocks_every_other(self):
        c = self.client
        seen = {}

        def during_conversion():
            seen["same thread"] = self.outcome(c.poll_timeout)
            seen["model"] = self.in_thread(c.model)
            seen["poll_timeout"] = self.in_thread(c.poll_timeout)
            seen["join"] = self.in_thread(lambda: c.join("#a"))
            seen["list_invite_links"] = self.in_thread(c.list_invite_links)
            seen["other object"] = self.in_thread(Client("other").poll_timeout)

        c.tick(Index(1, during_conversion), 0)
        self.assertEqual(seen, {
            "same thread": "Already mutably borrowed",
            "model": "Already mutably borrowed",
            "poll_timeout": "Already mutably borrowed",
            "join": "Already borrowed",
            "list_invite_links": "Already borrowed",
            "other object": "ok",
        })
        # Released again, errors or not.
        self.assertEqual(self.outcome(c.poll_timeout), "ok")
        self.assertEqual(drain(c), [])

    def test_shared_call_allows_shared_ones(self):
        c = self.client
        seen = {}

        def loads(text):
            if "entered" in seen:
                return {}  # the nested model() call below
            seen["entered"] = True
            seen["model"] = self.in_thread(c.model)
            seen["poll_timeout"] = self.in_thread(c.poll_timeout)
            seen["handle_connected"] = self.in_thread(c.handle_connected)
            seen["poll_events"] = self.outcome(c.poll_events)
            return {}

        with FakeJson(loads=loads):
            self.assertEqual(c.model(), {})
        self.assertEqual(seen, {
            "entered": True,
            "model": "ok",
            "poll_timeout": "ok",
            "handle_connected": "Already borrowed",
            "poll_events": "Already borrowed",
        })
        self.assertIsNone(c.handle_connected())

    def test_json_dumps_runs_under_the_exclusive_flag(self):
        c = self.client
        seen = []

        class Frame:
            pass

        def dumps(value):
            seen.append(self.outcome(c.model))
            seen.append(self.in_thread(lambda: c.quit()))
            return '{"type": "speaking"}'

        with FakeJson(dumps=dumps):
            try:
                c.send_voice_signal("#a", Frame())
            except ValueError:
                pass  # reading the frame is the host JSON reader's business here
        self.assertEqual(seen, ["Already mutably borrowed", "Already borrowed"])

    def test_released_lock_lets_another_thread_meet_the_flag(self):
        # While handle_bytes runs without the interpreter lock, another thread gets it; its
        # calls fail at once instead of waiting.
        c = self.client
        data = b"PING :x\r\n" * 20000
        outcomes = set()
        for _ in range(200):
            running = threading.Event()
            done = threading.Event()

            def prober():
                running.set()
                while not done.is_set():
                    outcomes.add(self.outcome(c.poll_timeout))
                    outcomes.add(self.outcome(c.poll_transmit))

            thread = threading.Thread(target=prober)
            thread.start()
            running.wait()
            c.handle_bytes(data)
            done.set()
            thread.join()
            drain(c)
            if {"Already mutably borrowed", "Already borrowed"} <= outcomes:
                break
        self.assertIn("Already mutably borrowed", outcomes)
        self.assertIn("Already borrowed", outcomes)


if __name__ == "__main__":
    unittest.main()
