"""examples/host_loop.py: what it prints for each list of events, and how often it reads the
whole model to print it (once per list at the most, and only for a list with an event that
needs it); that its reads of the socket leave every message a list reports in the logs, over
a socket pair; and that a refused reconnect is a lost link, over loopback TCP."""

import contextlib
import importlib.util
import io
import os
import select
import socket
import time
import unittest

from support import feed

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLE = os.path.join(ROOT, "examples", "host_loop.py")
spec = importlib.util.spec_from_file_location("host_loop", EXAMPLE)
host_loop = importlib.util.module_from_spec(spec)
spec.loader.exec_module(host_loop)

START_MS = 1735689600000  # 2025-01-01 00:00:00 UTC: the clock the example's client is ticked with
WAIT_SECONDS = 10  # the longest a socket test waits for a peer before it fails


class CountingClient:
    """The example's own client, with its calls of model() and handle_disconnected() counted
    and the chunks it gave to send kept."""

    def __init__(self, client):
        self.client = client
        self.model_calls = 0
        self.disconnections = 0
        self.sent = []

    def poll_transmit(self):
        chunk = self.client.poll_transmit()
        if chunk is not None:
            self.sent.append(chunk)
        return chunk

    def model(self):
        self.model_calls += 1
        return self.client.model()

    def handle_disconnected(self):
        self.disconnections += 1
        self.client.handle_disconnected()

    def __getattr__(self, name):
        return getattr(self.client, name)


def printed_by(call, *args):
    """The lines that call(*args) prints."""
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        call(*args)
    return printed.getvalue().splitlines()


def clock(seconds):
    """The example's printed time of START_MS + seconds, in UTC."""
    return f"{seconds // 3600:02}:{seconds // 60 % 60:02}:{seconds % 60:02}"


def at(seconds, batch=None):
    """The tags of a line sent at START_MS + seconds, in the batch named `batch` if any."""
    tags = f"time=2025-01-01T{clock(seconds)}.000Z"
    return f"@batch={batch};{tags}" if batch else f"@{tags}"


def said(seconds, text):
    """alice's PRIVMSG to #chan at START_MS + seconds, and the line the example prints of it."""
    return (f"{at(seconds)} :alice!a@h PRIVMSG #chan :{text}",
            f"[{clock(seconds)}] #chan <alice> {text}")


def history_batch(name, first, count):
    """A chathistory batch of #chan holding `count` messages of alice from START_MS + first
    seconds on, without its closing line, and the lines the example prints of them."""
    lines = [f"BATCH +{name} chathistory #chan"]
    lines += [f"{at(first + i, name)} :alice!a@h PRIVMSG #chan :h{first + i}" for i in range(count)]
    return lines, [f"[{clock(first + i)}] #chan <alice> h{first + i}" for i in range(count)]


class HostLoopCase(unittest.TestCase):
    """A fresh example loop with a counted client, ticked at START_MS, its times printed in UTC."""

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
        self.make_loop()

    def make_loop(self, port=6667, retention=None):
        self.loop = host_loop.HostLoop("127.0.0.1", port, "me", "#chan", "hello")
        self.addCleanup(self.loop.selector.close)
        if retention is not None:
            self.loop.client = host_loop.Client("me", retention=retention)
        self.client = self.loop.client = CountingClient(self.loop.client)
        # The loop's clocks, moved by the test alone.
        self.now_ms = 0
        self.loop.monotonic_ms = lambda: self.now_ms
        self.loop.unix_ms = lambda: START_MS + self.now_ms
        self.loop.tick()

    def handle_list(self):
        """Hands the one list that poll_events() returns to the example, and gives the lines
        it printed and the number of model() calls."""
        before = self.client.model_calls
        printed = printed_by(self.loop.handle_events, self.client.poll_events())
        return printed, self.client.model_calls - before

    def later(self, now_ms):
        """Ticks the loop at `now_ms`, then hands the list it brought to the example."""
        self.now_ms = now_ms
        self.loop.tick()
        return self.handle_list()

    def step(self, *lines):
        """Feeds `lines` in one handle_bytes, then hands the list they brought to the example."""
        if lines:
            feed(self.client, *lines)
        return self.handle_list()

    def join(self):
        """Registers, joins #chan beside alice and prints the greeting's own stored copy."""
        self.client.handle_connected()
        self.step(":srv 001 me :Welcome")
        self.step(":me!u@h JOIN #chan", ":srv 353 me = #chan :me @alice", ":srv 366 me #chan :End")
        self.step()


class HostLoopEvents(HostLoopCase):
    def check_after_join(self, cases):
        """Each (name, lines, printed) of `cases`: the lines, fed at once to a fresh loop that
        joined #chan, print `printed` from one read of the model."""
        for name, lines, printed in cases:
            with self.subTest(name):
                self.make_loop()
                self.join()
                self.assertEqual(self.step(*lines), (printed, 1))

    def test_reads_the_model_only_for_a_list_that_needs_it(self):
        self.client.handle_connected()
        steps = [
            ("registration", [":srv 001 me :Welcome"],
             ["* capabilities: ", "* registered as me"], 0),
            # The topic and the members of the channel joined: two events, one read.
            ("join", [":me!u@h JOIN #chan", ":srv 332 me #chan :welcome",
                      ":srv 353 me = #chan :me @alice", ":srv 366 me #chan :End"],
             ["* joined #chan", "* #chan topic: 'welcome'", "* #chan members: @alice me"], 1),
            # The greeting, stored without echo-message, is reported in the next list.
            ("own greeting", [], [f"[{clock(0)}] #chan <me> hello"], 1),
            ("nick change", [":alice!a@h NICK alicia"], ["* alice is now alicia"], 0),
            # A capability acknowledged after registration is printed when it comes.
            ("capability offered later", [":srv CAP me NEW :away-notify"], [], 0),
            ("capability acknowledged later", [":srv CAP me ACK :away-notify"],
             ["* capabilities added: away-notify"], 0),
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

    def test_each_kind_prints_as_what_it_is(self):
        t = f"[{clock(5)}] #chan"
        cases = [
            ("privmsg", [f"{at(5)} :alice!a@h PRIVMSG #chan :hi"], [f"{t} <alice> hi"]),
            ("notice", [f"{at(5)} :alice!a@h NOTICE #chan :hi"], [f"{t} -alice- hi"]),
            ("action", [f"{at(5)} :alice!a@h PRIVMSG #chan :\x01ACTION waves\x01"],
             [f"{t} * alice waves"]),
            ("CTCP without text", [f"{at(5)} :alice!a@h PRIVMSG #chan :\x01VERSION\x01"],
             [f"{t} CTCP VERSION from alice"]),
            ("CTCP with text", [f"{at(5)} :alice!a@h PRIVMSG #chan :\x01PING 1234\x01"],
             [f"{t} CTCP PING from alice: 1234"]),
            ("TAGMSG", [f"@+example/flag=1;{at(5)[1:]} :alice!a@h TAGMSG #chan"],
             [f"{t} TAGMSG from alice"]),
            ("private message", [f"{at(5)} :alice!a@h PRIVMSG me :psst"],
             [f"[{clock(5)}] alice <alice> psst"]),
            ("topic on join, no setter", [":srv 332 me #chan :the topic of the day"],
             ["* #chan topic: 'the topic of the day'"]),
            ("topic with its setter", [":alice!a@h TOPIC #chan :the topic"],
             ["* #chan topic: 'the topic' (by alice)"]),
            ("topic cleared", [":alice!a@h TOPIC #chan :"], ["* #chan topic cleared (by alice)"]),
            # Both events of one list see the topic set last: it is printed once.
            ("topic on join and set, in one list",
             [":srv 332 me #chan :old", ":alice!a@h TOPIC #chan :new"],
             ["* #chan topic: 'new' (by alice)"]),
        ]
        self.check_after_join(cases)

    def test_a_message_whose_log_moved_in_the_same_list_is_printed(self):
        message, shown = said(5, "hi")
        private = [f"{at(5)} :alice!a@h PRIVMSG me :psst", ":alice!a@h NICK alicia",
                   f"{at(6)} :alicia!a@h PRIVMSG me :again"]
        cases = [
            ("sender renamed", private,
             [f"[{clock(5)}] alice <alice> psst", "* alice is now alicia",
              f"[{clock(6)}] alicia <alicia> again"]),
            # The model keys the log by the folded name; the server spelt it otherwise.
            ("target in another case", [f"{at(5)} :alice!a@h PRIVMSG #CHAN :hi"],
             [f"[{clock(5)}] #CHAN <alice> hi"]),
            ("sender in another case", [f"{at(5)} :alice!a@h PRIVMSG me :psst",
                                        f"{at(6)} :ALICE!a@h PRIVMSG me :again"],
             [f"[{clock(5)}] alice <alice> psst", f"[{clock(6)}] ALICE <ALICE> again"]),
            ("channel renamed", [message, ":srv RENAME #chan #room :moved"],
             [shown, "* #chan is now #room"]),
            # The log left with the channel: no message of it is printed, but the loss is.
            ("channel left", [message, ":me!u@h PART #chan"],
             ["* #chan: 1 earlier message not kept", "* left #chan"]),
        ]
        self.check_after_join(cases)

    def test_what_is_kept_of_printed_lines_is_bounded_by_the_channels_held(self):
        # A server may rename a channel for ever, each time to a name not seen before.
        self.join()
        name = "#chan"
        for i in range(50):
            renamed = f"#Room{i}"
            moved = f":bob!b@h {'PART' if i % 2 else 'JOIN'} {renamed}"
            members = "@alice me" if i % 2 else "@alice bob me"
            self.assertEqual(self.step(f":srv RENAME {name} {renamed} :moved", moved),
                             ([f"* {name} is now {renamed}", f"* {renamed} members: {members}"], 1))
            name = renamed
        self.assertEqual(len(self.loop.printed), 1)
        self.assertEqual(self.step(f":me!u@h PART {name.lower()}"), ([f"* left {name.lower()}"], 0))
        self.assertEqual(self.loop.printed, {})

    def test_a_list_past_the_retention_says_how_many_were_not_kept(self):
        # Batches of one channel closing in the same read bring more than its log keeps: its
        # oldest messages are gone by the time the list is read, and are counted instead.
        self.join()
        size = host_loop.BATCH_REPLAY
        lines, shown, closes = [], [], []
        for b in range(host_loop.RETENTION // size + 1):
            opened, printed = history_batch(f"b{b}", b * size, size)
            lines += opened
            shown += printed
            closes.append(f"BATCH -b{b}")
        unkept = len(shown) - host_loop.RETENTION
        printed, reads = self.step(*lines, *closes)
        self.assertEqual(reads, 1)
        self.assertEqual(printed, [f"* #chan: {unkept} earlier messages not kept"] + shown[unkept:])


LINK = "see https://example.net/a/long/path"  # alice's message m1, named by its start
M1 = f"[{clock(5)}] #chan <alice> {LINK}"
NAMED_M1 = "<alice> 'see https://example.net/...'"


def sent_m1():
    return f"@msgid=m1;{at(5)[1:]} :alice!a@h PRIVMSG #chan :{LINK}"


def preview(title, snippet=None, reply="m1"):
    tags = f"+draft/reply={reply};flintline/link-preview-title={title}"
    if snippet is not None:
        tags += f";flintline/link-preview-snippet={snippet}"
    return f"@{tags} :previewer!p@h TAGMSG #chan"


def reaction(nick, emoji, taken_back=False, reply="m1"):
    return f"@+draft/reply={reply};+draft/{'unreact' if taken_back else 'react'}={emoji} " \
           f":{nick}!u@h TAGMSG #chan"


def redact(msgid="m1"):
    return f":alice!a@h REDACT #chan {msgid}"


class HostLoopAfterStoring(HostLoopCase):
    """What the example prints of what a stored message gains later: a link preview, reactions,
    a redaction. Each message's text is printed once at the most, however often the engine
    names the message again."""

    def check_reads(self, cases, retention=None):
        """Each (name, reads) of `cases`: each (lines, printed) of reads, written to the socket
        of a fresh loop that joined #chan and taken by one read of the example's own, prints
        `printed`; no text is printed twice."""
        for name, reads in cases:
            with self.subTest(name):
                self.make_loop(retention=retention)
                self.join()
                printed_all = []
                ours, theirs = socket.socketpair()
                with ours, theirs:
                    for lines, printed in reads:
                        data = "".join(line + "\r\n" for line in lines).encode()
                        self.assertLessEqual(len(data), host_loop.READ_SIZE)
                        theirs.sendall(data)
                        self.assertTrue(self.loop.receive(ours))
                        shown, _ = self.handle_list()
                        self.assertEqual(shown, printed)
                        printed_all += shown
                texts = [line.split(" ", 3)[3] for line in printed_all if line.startswith("[")]
                self.assertEqual(len(texts), len(set(texts)), printed_all)

    def test_what_a_message_gains_is_printed_once_after_it(self):
        in_preview = f"* #chan link preview for {NAMED_M1}"
        cases = [
            ("preview in a later read",
             [([sent_m1()], [M1]),
              ([preview("Example", r"An\sexample\spage")],
               [f"{in_preview}: Example - An example page"])]),
            ("preview in the same read as its message",
             [([sent_m1(), preview("Example")], [M1, f"{in_preview}: Example"])]),
            ("preview replaced by a second one",
             [([sent_m1()], [M1]),
              ([preview("First")], [f"{in_preview}: First"]),
              ([preview("Second")], [f"{in_preview}: Second"]),
              # Two in one read: the one that stands after the read, once.
              ([preview("Third"), preview("Fourth")], [f"{in_preview}: Fourth"])]),
            ("reaction added, a second one added and taken back",
             [([sent_m1()], [M1]),
              ([reaction("bob", "+1")], [f"* #chan reactions to {NAMED_M1}: +1 bob"]),
              ([reaction("carol", "+1"), reaction("dave", "<3")],
               [f"* #chan reactions to {NAMED_M1}: +1 bob carol; <3 dave"]),
              ([reaction("dave", "<3", taken_back=True)],
               [f"* #chan reactions to {NAMED_M1}: +1 bob carol"]),
              ([reaction("bob", "+1", taken_back=True), reaction("carol", "+1", taken_back=True)],
               [f"* #chan reactions to {NAMED_M1}: none"])]),
            ("redaction of a printed message",
             [([sent_m1()], [M1]), ([redact()], [f"* #chan redacted: {NAMED_M1}"])]),
            # Never printed with its text: neither its preview nor a reaction shows it either.
            ("redaction in the same read as its message",
             [([sent_m1(), preview("Example"), reaction("bob", "+1"), redact()],
               [f"[{clock(5)}] #chan <alice> (message redacted)",
                "* #chan reactions to <alice> (redacted): +1 bob"]),
              ([preview("Later")], ["* #chan link preview for <alice> (redacted): withheld"])]),
            # The engine stores a reaction to a message it does not hold as a TAGMSG of its own.
            ("reaction and redaction for a msgid the log does not hold",
             [([sent_m1(), f"@+draft/reply=m9;+draft/react=+1;{at(6)[1:]} :bob!u@h TAGMSG #chan",
                redact("m9")],
               [M1, f"[{clock(6)}] #chan TAGMSG from bob, replying to an unknown message (m9)",
                "* #chan redacted: an unknown message (m9)"])]),
            ("TAGMSG replying to a message the log holds",
             [([sent_m1(), f"{at(6)} :bob!u@h TAGMSG #chan", f"@+draft/reply=m1;{at(7)[1:]} "
                ":bob!u@h TAGMSG #chan"],
               [M1, f"[{clock(6)}] #chan TAGMSG from bob",
                f"[{clock(7)}] #chan TAGMSG from bob, replying to {NAMED_M1}"])]),
        ]
        self.check_reads(cases)

    def test_a_message_gone_before_the_read_is_said_to_be_unknown(self):
        # A log of two: the message took a reaction, a preview and a redaction, then two later
        # messages evicted it before the list was read.
        later = [said(6, "one"), said(7, "two")]
        cases = [
            ("gone in the read that stored it",
             [([sent_m1(), reaction("bob", "+1"), redact()] + [line for line, _ in later],
               ["* #chan: 1 earlier message not kept",
                "* #chan reactions to an unknown message (m1)",
                "* #chan redacted: an unknown message (m1)"] + [shown for _, shown in later])]),
            ("gone in a later read",
             [([sent_m1()], [M1]),
              ([preview("Example"), reaction("bob", "+1"), redact()] + [line for line, _ in later],
               ["* #chan: a message no longer kept took a link preview",
                "* #chan reactions to an unknown message (m1)",
                "* #chan redacted: an unknown message (m1)"] + [shown for _, shown in later])]),
        ]
        self.check_reads(cases, retention=2)


class HostLoopReads(HostLoopCase):
    """The example's own reading of a socket, over a socket pair: each read is followed by the
    one list of events it brought, as in the example's loop."""

    def pump(self, lines):
        """Writes `lines` to the example's socket at once, as far as the socket holds them,
        and reads until all of them were read; gives the lines printed and the most model
        reads of one list."""
        data = "".join(line + "\r\n" for line in lines).encode()
        ours, theirs = socket.socketpair()
        ours.settimeout(WAIT_SECONDS)
        theirs.setblocking(False)
        printed, most_reads, sent = [], 0, 0
        with ours, theirs:
            while True:
                if sent < len(data):
                    with contextlib.suppress(BlockingIOError):
                        sent += theirs.send(data[sent:])
                    if sent == len(data):
                        theirs.shutdown(socket.SHUT_WR)
                if not self.loop.receive(ours):
                    break
                shown, reads = self.handle_list()
                printed += shown
                most_reads = max(most_reads, reads)
        self.assertEqual(sent, len(data))
        return printed, most_reads

    def test_a_burst_of_short_lines_is_printed_whole(self):
        self.join()
        lines = [f":a!u@h PRIVMSG #chan :{i}" for i in range(5000)]
        printed, most_reads = self.pump(lines)
        self.assertEqual(most_reads, 1)
        self.assertEqual(len(printed), 5000)
        self.assertEqual([line.split(" ", 2)[2] for line in printed],
                         [f"<a> {i}" for i in range(5000)])

    def test_a_history_batch_closed_among_live_lines_is_printed_whole(self):
        self.join()
        history, expected = history_batch("h", 0, host_loop.BATCH_REPLAY)
        live = [said(10000 + i, f"live {i}") for i in range(3000)]
        lines = history + ["BATCH -h"] + [line for line, _ in live]
        printed, most_reads = self.pump(lines)
        self.assertEqual(most_reads, 1)
        self.assertEqual(len(printed), host_loop.BATCH_REPLAY + len(live))
        self.assertEqual(printed, expected + [shown for _, shown in live])


class ScriptedServer:
    """A listening socket on a loopback port, which can stop and listen again on that port."""

    def __init__(self, port=0):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", port))
        self.sock.listen()
        self.sock.settimeout(WAIT_SECONDS)
        self.port = self.sock.getsockname()[1]
        self.conn = None

    def accept(self):
        self.conn, _ = self.sock.accept()
        self.conn.settimeout(WAIT_SECONDS)

    def send(self, *lines):
        self.conn.sendall("".join(line + "\r\n" for line in lines).encode())

    def read_until(self, text):
        received = b""
        while text.encode() not in received:
            data = self.conn.recv(4096)
            if not data:
                raise AssertionError(f"the link closed before {text!r} came: {received!r}")
            received += data

    def stop(self):
        if self.conn is not None:
            self.conn.close()
        self.sock.close()


class HostLoopReconnects(HostLoopCase):
    def setUp(self):
        self.server = ScriptedServer()
        self.addCleanup(lambda: self.server.stop())
        self.make_loop(self.server.port)
        self.addCleanup(printed_by, self.loop.disconnected)

    def until_printed(self, last):
        """Runs the example's read, its list of events and its writes until it printed `last`;
        gives the lines printed on the way."""
        printed = []
        while last not in printed:
            select.select([self.loop.sock], [], [], WAIT_SECONDS)
            if not self.loop.receive(self.loop.sock):
                printed_by(self.loop.disconnected)
            printed += self.handle_list()[0]
            self.loop.flush()
            self.assertIsNotNone(self.loop.sock, printed)
        return printed

    def register_and_join(self):
        self.server.accept()
        self.loop.flush()
        self.server.send("CAP * LS :server-time", "CAP me ACK :server-time", ":srv 001 me :Welcome")
        printed = self.until_printed("* registered as me")
        self.server.read_until("JOIN #chan\r\n")
        self.server.send(":me!u@h JOIN #chan")
        printed += self.until_printed("* joined #chan")
        return printed + self.handle_list()[0]  # and the greeting's own copy, once

    def test_a_refused_connection_is_a_lost_link_and_a_later_one_joins_again(self):
        port = self.server.port
        joined = ["* capabilities: server-time", "* registered as me", "* joined #chan"]
        self.assertEqual(printed_by(self.loop.connect), [f"* connected to 127.0.0.1:{port}"])
        self.assertEqual(self.register_and_join(), joined + [f"[{clock(0)}] #chan <me> hello"])

        # The server goes away long after the last tick: the link is lost, and the engine's
        # back-off, counted from then, says when to try again.
        self.now_ms = 10000
        self.server.stop()
        select.select([self.loop.sock], [], [], WAIT_SECONDS)
        self.assertFalse(self.loop.receive(self.loop.sock))
        self.assertEqual(printed_by(self.loop.disconnected), ["* connection closed"])
        self.assertEqual(self.handle_list(), (["* reconnecting in 2000 ms"], 0))
        self.later(11999)
        self.assertFalse(self.loop.reconnect_due)
        self.assertEqual(self.later(12000), ([], 0))
        self.assertTrue(self.loop.reconnect_due)
        self.loop.reconnect_due = False  # as the loop does before it connects

        # Nothing listens: one line, one lost link, and the back-off grows.
        before = self.client.disconnections
        printed = printed_by(self.loop.connect)
        self.assertEqual(len(printed), 1)
        self.assertTrue(printed[0].startswith(f"* cannot connect to 127.0.0.1:{port}: "), printed)
        self.assertEqual(self.client.disconnections, before + 1)
        self.assertEqual(self.handle_list(), (["* reconnecting in 4000 ms"], 0))
        self.assertEqual(self.later(16000), ([], 0))
        self.assertTrue(self.loop.reconnect_due)

        # The server is back: the next attempt registers and joins again (once: the engine
        # joins again by itself), and the capability list is that of the new connection alone.
        self.server = ScriptedServer(port)
        self.assertEqual(printed_by(self.loop.connect), [f"* connected to 127.0.0.1:{port}"])
        self.assertEqual(self.register_and_join(), joined)
        self.assertEqual(self.client.sent.count(b"JOIN #chan\r\n"), 2)


if __name__ == "__main__":
    unittest.main()
