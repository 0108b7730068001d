"""The event handling of examples/host_loop.py, driven without a socket: what it prints for
each list of events, and how often it reads the whole model to print it (once per list at the
most, and only for a list with an event that needs it)."""

import contextlib
import importlib.util
import io
import os
import time
import unittest

from support import feed

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLE = os.path.join(ROOT, "examples", "host_loop.py")
spec = importlib.util.spec_from_file_location("host_loop", EXAMPLE)
host_loop = importlib.util.module_from_spec(spec)
spec.loader.exec_module(host_loop)

START_MS = 1735689600000  # 2025-01-01 00:00:00 UTC: the clock the example's client is ticked with


class CountingClient:
    """The example's own client, with its calls of model() counted."""

    def __init__(self, client):
        self.client = client
        self.model_calls = 0

    def model(self):
        self.model_calls += 1
        return self.client.model()

    def __getattr__(self, name):
        return getattr(self.client, name)


def clock(seconds):
    """The example's printed time of START_MS + seconds, in UTC."""
    return f"{seconds // 3600:02}:{seconds // 60 % 60:02}:{seconds % 60:02}"


def at(seconds):
    """The server-time tag of START_MS + seconds."""
    return f"@time=2025-01-01T{clock(seconds)}.000Z"


class HostLoopEvents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The example prints local times: make them UTC so that the expected lines are fixed.
        cls.saved_tz = os.environ.get("TZ")
        os.environ["TZ"] = "UTC"
        time.tzset()

    @classmethod
    def tearDownClass(cls):
        if cls.saved_tz is None:
            del os.environ["TZ"]
        else:
            os.environ["TZ"] = cls.saved_tz
        time.tzset()

    def setUp(self):
        self.loop = host_loop.HostLoop("127.0.0.1", 6667, "me", "#chan", "hello")
        self.addCleanup(self.loop.selector.close)
        self.client = self.loop.client = CountingClient(self.loop.client)
        self.client.handle_connected()
        self.client.tick(0, START_MS)

    def step(self, *lines):
        """Feeds `lines` in one handle_bytes, hands the one list that poll_events() then returns
        to the example, and gives the lines it printed and the number of model() calls."""
        if lines:
            feed(self.client, *lines)
        before = self.client.model_calls
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            self.loop.handle_events(self.client.poll_events())
        return printed.getvalue().splitlines(), self.client.model_calls - before

    def join(self):
        """Registers, joins #chan beside alice and prints the greeting's own stored copy."""
        self.step(":srv 001 me :Welcome")
        self.step(":me!u@h JOIN #chan", ":srv 353 me = #chan :me @alice", ":srv 366 me #chan :End")
        self.step()

    def test_reads_the_model_only_for_a_list_that_needs_it(self):
        steps = [
            ("registration", [":srv 001 me :Welcome"],
             ["* capabilities: ", "* registered as me"], 0),
            # The topic and the members of the channel joined: two events, one read.
            ("join", [":me!u@h JOIN #chan", ":srv 332 me #chan :welcome",
                      ":srv 353 me = #chan :me @alice", ":srv 366 me #chan :End"],
             ["* joined #chan", "* #chan topic: 'welcome' (by None)",
              "* #chan members: @alice me"], 1),
            # The greeting, stored without echo-message, is reported in the next list.
            ("own greeting", [], [f"[{clock(0)}] #chan <me> hello"], 1),
            ("nick change", [":alice!a@h NICK alicia"], ["* alice is now alicia"], 0),
            ("nothing", [":srv PING :x"], [], 0),
        ]
        for name, lines, printed, reads in steps:
            with self.subTest(name):
                self.assertEqual(self.step(*lines), (printed, reads))

    def test_a_burst_of_messages_is_printed_from_one_read(self):
        self.join()
        forms = [  # what alice sends to #chan, and what the example prints of it
            ("PRIVMSG #chan :message {}", "<alice> message {}"),
            ("NOTICE #chan :notice {}", "-alice- notice {}"),
            ("PRIVMSG #chan :\x01ACTION waves {}\x01", "* alice waves {}"),
        ]
        lines, expected = [], []
        for i in range(1000):
            sent, shown = forms[i % len(forms)]
            lines.append(f"{at(i)} :alice!a@h {sent.format(i)}")
            expected.append(f"[{clock(i)}] #chan {shown.format(i)}")
        # A topic and a member change in the same list are printed from the same read.
        lines += [":alice!a@h TOPIC #chan :the topic", ":bob!b@h JOIN #chan"]
        expected += ["* #chan topic: 'the topic' (by alice)", "* #chan members: @alice bob me"]
        printed, reads = self.step(*lines)
        self.assertEqual(reads, 1)
        self.assertEqual(len(printed), len(expected))
        self.assertEqual(printed, expected)

    def test_a_burst_past_the_retention_prints_its_newest_messages(self):
        self.join()
        count = host_loop.RETENTION + 10
        lines = [f"{at(i)} :alice!a@h PRIVMSG #chan :m{i}" for i in range(count)]
        printed, reads = self.step(*lines)
        self.assertEqual(reads, 1)
        self.assertEqual(printed, [f"[{clock(i)}] #chan <alice> m{i}" for i in range(10, count)])


if __name__ == "__main__":
    unittest.main()
