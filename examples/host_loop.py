#!/usr/bin/env python3
"""A complete host program for tamber_client: one IRC session over a real socket.

The engine does no I/O, so this loop does it: it writes every chunk that `poll_transmit`
returns, waits with `selectors` until the socket is readable or the engine's next deadline
(`poll_timeout`) comes, feeds what it read to `handle_bytes`, calls `tick` with the monotonic
and the wall clock, and handles every event of `poll_events`, reading the model at most once
for each list of events. It joins a channel, says hello, prints what happens (each message
once, then the link preview, the reactions and the redaction it gets), reconnects when the
link is lost or cannot be opened, and quits cleanly on Ctrl-C or after --seconds.

    python3 examples/host_loop.py --server 127.0.0.1:6667 --nick demo --channel '#demo'
"""

import argparse
import bisect
import collections
import os
import selectors
import socket
import sys
import time

try:
    from tamber_client import Client
except ImportError:
    # Run from a source tree: use the module that ./scripts/test or ./scripts/demo built.
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    sys.path.insert(0, os.path.join(root, "build", "default", "python"))
    from tamber_client import Client

# This host only prints: each message is printed once, from the model read for the list of
# events that reported it, and looked at again only for what an event of its own says it
# gained later (a link preview, reactions, a redaction). So its logs need hold no more than
# one list brings to one log, not the default 5000 messages each that a host with scrollback
# wants, and a smaller model is quicker to read. One list is what one read of the socket
# brings, and that is bounded twice:
# - a read takes at most READ_SIZE bytes, and a line that stores a message takes at least 9
#   ("TAGMSG x" and its line feed), so a read brings at most 455 live messages, one more for
#   the line that the read before began, and one more for the greeting this host sends: the
#   READ_SIZE // 8 (512) that RETENTION leaves them is enough;
# - a read that closes a history batch also brings the batch's messages, which the engine
#   replays at its close: up to 1024 (it keeps no more for one batch).
# A list that still brings more to one log (batches of one target closing in the same read)
# prints how many of that log's messages were not kept, then the ones that were.
READ_SIZE = 4096
BATCH_REPLAY = 1024
RETENTION = BATCH_REPLAY + READ_SIZE // 8

CONNECT_TIMEOUT = 10  # seconds, after which a connect that was not answered has failed

# The folds of the case mappings a server may name (ascii, strict-rfc1459, rfc1459): only
# these ASCII characters fold, so a name is not lowered as text.
_UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
CASE_FOLDS = [str.maketrans(_UPPER + extra, _UPPER.lower() + folded)
              for extra, folded in (("", ""), ("[]\\", "{}|"), ("[]\\~", "{}|^"))]

# The changes that are printed from the model rather than from the event itself.
READS_MODEL = {"message_added", "message_reacted", "message_redacted",
               "channel_members_changed", "channel_topic_changed"}
# The changes that name one stored message: by its key, or by its msgid.
NAMES_MESSAGE = {"message_added", "message_reacted", "message_redacted"}
# The changes after which a log is found under another name.
MOVES_LOG = {"channel_renamed", "nick_changed"}


class HostLoop:
    def __init__(self, host, port, nick, channel, say):
        self.host, self.port = host, port
        self.channel = channel
        self.say = say
        self.client = Client(nick, retention=RETENTION)
        self.selector = selectors.DefaultSelector()
        self.sock = None
        self.start = time.monotonic()
        self.reconnect_due = False
        self.quitting = False
        self.asked_to_join = False
        self.greeted = False
        # The engine numbers the messages it stores in the order it stores them (the "seq" of
        # their keys), and a message_added of a message stored before names it again when it
        # took a link preview: a number not above the highest one reported so far is such a
        # message, already printed. One number, however long the host runs.
        self.reported_seq = -1
        # What one connection gathered: the capabilities it acknowledged until it registered
        # (None once it did: later ones are printed as they come), and the member list
        # and the topic last printed for each channel.
        self.capabilities = []
        self.printed = {}

    # The two clocks the engine is ticked with.
    def monotonic_ms(self):
        return int((time.monotonic() - self.start) * 1000)

    @staticmethod
    def unix_ms():
        return int(time.time() * 1000)

    def tick(self):
        """Ticks the engine, after each read and also before the link is reported up or down:
        the engine arms the keep-alive and the back-off from its last tick, and this loop may
        have slept long since (a back-off counted from then would end early)."""
        self.client.tick(self.monotonic_ms(), self.unix_ms())

    def connect(self):
        """Opens the link. A connect that is refused, times out or cannot resolve is a lost link
        to the engine too, whose back-off then times the next attempt."""
        try:
            sock = socket.create_connection((self.host, self.port), timeout=CONNECT_TIMEOUT)
        except OSError as error:
            print(f"* cannot connect to {self.host}:{self.port}: {error.strerror or error}")
            self.link_lost()
            return
        sock.setblocking(False)
        self.sock = sock
        self.selector.register(sock, selectors.EVENT_READ)
        self.capabilities = []
        self.printed = {}
        print(f"* connected to {self.host}:{self.port}")
        self.tick()
        self.client.handle_connected()

    def disconnected(self):
        if self.sock is not None:
            self.selector.unregister(self.sock)
            self.sock.close()
            self.sock = None
            print("* connection closed")
            self.link_lost()

    def link_lost(self):
        self.tick()
        self.client.handle_disconnected()

    def flush(self):
        while self.sock is not None:
            chunk = self.client.poll_transmit()
            if chunk is None:
                return
            try:
                self.sock.setblocking(True)
                self.sock.sendall(chunk)
                self.sock.setblocking(False)
            except OSError:
                self.disconnected()

    def receive(self, sock):
        """Reads one piece of at most READ_SIZE bytes from the socket and feeds it to the engine.
        False once the link is closed or broken."""
        try:
            data = sock.recv(READ_SIZE)
        except BlockingIOError:
            return True
        except OSError:
            return False
        if data:
            self.client.handle_bytes(data)
        return bool(data)

    def wait_and_read(self, until):
        timeout = max(0.0, until - time.monotonic())
        deadline = self.client.poll_timeout()
        if deadline is not None:
            timeout = min(timeout, max(0.0, (deadline - self.monotonic_ms()) / 1000))
        if self.sock is None:
            time.sleep(timeout)
            return
        if self.selector.select(timeout) and not self.receive(self.sock):
            self.disconnected()

    def turn(self, until):
        """One round of the loop: one read at most, then the one list of events it brought."""
        self.flush()
        self.wait_and_read(until)
        self.tick()
        self.handle_events(self.client.poll_events())

    def run(self, seconds):
        until = time.monotonic() + seconds
        self.reconnect_due = True
        try:
            while time.monotonic() < until:
                if self.reconnect_due:
                    self.reconnect_due = False
                    self.connect()
                    # A connect that failed has queued the back-off: say so before the wait.
                    self.handle_events(self.client.poll_events())
                self.turn(until)
        except KeyboardInterrupt:
            print("* interrupted")
        self.quit()

    def quit(self):
        if self.sock is None:
            return
        self.quitting = True
        self.client.quit("bye")
        # Give the server a moment to close the link after QUIT, and print what still comes.
        end = time.monotonic() + 2
        while self.sock is not None and time.monotonic() < end:
            self.turn(end)
        if self.sock is not None:
            self.disconnected()

    # Events.
    def handle_events(self, events):
        """Handles one list that poll_events() returned. model() writes the whole model and
        parses it, so its cost grows with everything kept: it is read once for the list, before
        the first event, and never for a list whose events do not need it. Every event of the
        list reports a change made before the list was drained, so that one read shows them
        all; what the handlers' own calls change comes in a later list."""
        changes = [event["change"] for event in events if event["type"] == "model_changed"]
        needed = any(change["type"] in READS_MODEL for change in changes)
        view = ListView(changes, self.client.model(), self.reported_seq) if needed else None
        for event in events:
            self.handle(event, view)
        self.reported_seq = max([self.reported_seq] + [change["key"]["seq"] for change in changes
                                                       if change["type"] == "message_added"])

    def handle(self, event, view):
        kind = event["type"]
        if kind == "registered":
            if self.capabilities is not None:  # the first registration of this connection
                print(f"* capabilities: {' '.join(self.capabilities)}")
                self.capabilities = None
            print(f"* registered as {event['nick']}")
            # After a reconnect the engine joins the channels of its model again by itself.
            if not self.asked_to_join:
                self.asked_to_join = True
                self.client.join(self.channel)
        elif kind == "capabilities_acknowledged":
            if self.capabilities is None:  # registered: a capability the server offered since
                print(f"* capabilities added: {' '.join(event['names'])}")
            else:
                self.capabilities.extend(event["names"])
        elif kind == "nick_in_use":
            print(f"* nick {event['refused']} is taken, trying {event['trying']}")
        elif kind == "reconnect_after":
            # The engine times the back-off: when it is over, its timer says 0. A link that
            # closes after QUIT is not opened again.
            if self.quitting:
                pass
            elif event["after_ms"] == 0:
                self.reconnect_due = True
            else:
                print(f"* reconnecting in {event['after_ms']} ms")
        elif kind == "reconnect_abandoned":
            print("* giving up reconnecting")
        elif kind == "link_dead":
            print("* the server stopped answering")
            self.disconnected()
        elif kind == "server_reply":
            print(f"* server {event['severity']}: {event['command']} {event['code']} {event['text']}")
        elif kind == "raw_line":
            # A REDACT reaches the host as a raw line when no log holds its message.
            message = event["message"]
            if message["command"] == "REDACT" and len(message["params"]) >= 2:
                target, msgid = message["params"][:2]
                print(redaction_line(target, None, msgid))
        elif kind == "model_changed":
            self.model_changed(event["change"], view)

    def model_changed(self, change, view):
        kind = change["type"]
        if kind == "channel_joined":
            print(f"* joined {change['channel']}")
            if not self.greeted:
                self.greeted = True
                self.client.send_message(self.channel, self.say)
        elif kind == "channel_parted":
            print(f"* left {change['channel']}")
            self.forget(change["channel"])
        elif kind == "message_added":
            self.message_added(change, view)
        elif kind == "message_reacted":
            message = view.message(change)
            if view.first(kind, change, message):
                print(reactions_line(change["target"], message, change["msgid"]))
        elif kind == "message_redacted":
            message = view.message(change)
            # A message stored in this list and redacted in it too was printed as redacted.
            printed_redacted = message is not None and view.is_new(message["key"])
            if not printed_redacted and view.first(kind, change, message):
                print(redaction_line(change["target"], message, change["msgid"]))
        elif kind == "channel_members_changed":
            channel = view.owner(change["channel"])
            if channel is not None:
                members = " ".join(prefix_of(m) + nick for nick, m in channel["members"].items())
                self.print_if_moved("members", channel, f"* {channel['name']} members: {members}")
        elif kind == "channel_topic_changed":
            channel = view.owner(change["channel"])
            if channel is not None:
                self.print_if_moved("topic", channel, topic_line(channel))
        elif kind in MOVES_LOG:
            print(f"* {change['from']} is now {change['to']}")
            if kind == "channel_renamed":
                self.forget(change["from"])

    @staticmethod
    def message_added(change, view):
        """Prints a message stored in this list once, with the preview it already took; a
        message stored in an earlier list took a link preview, which alone is printed."""
        target, message = change["target"], view.message(change)
        if not view.first("message_added", change, message):
            return  # the message, or its latest preview, was printed earlier in this list
        if not view.is_new(change["key"]):
            print(preview_line(target, message))
            return
        unkept = view.unkept.pop(target, 0)
        if unkept:
            print(f"* {target}: {unkept} earlier {plural(unkept, 'message')} not kept")
        if message is not None:
            print_message(target, message, view.log_of(change))
            if message["link_preview"] is not None and not message["redacted"]:
                print(preview_line(target, message))

    def print_if_moved(self, what, channel, line):
        """Prints a channel's member list or topic when it differs from the one last printed:
        one change can come as more than one event (the JOIN, then the NAMES reply), and every
        event of a list sees the state after all of them."""
        key = what, printed_key(channel["name"])
        if self.printed.get(key) != line:
            self.printed[key] = line
            print(line)

    def forget(self, channel):
        """Drops what was printed of a channel that was left or took another name, so that
        what this loop keeps is bounded by the channels it is in, however often a server
        renames them."""
        for what in ("members", "topic"):
            self.printed.pop((what, printed_key(channel)), None)


class ListView:
    """What one list of events is printed from: the model as one read shows it once the list
    was drained, and the message that each change of the list names, found there.

    A log evicts its oldest messages beyond the retention, so a list that brought more to one
    log than it keeps reports messages that are gone: `unkept` counts the ones stored in this
    list by target, for a line printed before the first message of that target."""

    def __init__(self, changes, model, reported_seq):
        self.model = model
        self.reported_seq = reported_seq
        self.names = None
        self.found = {}  # message_ref(change): (the log, the message or None)
        self.unkept = collections.Counter()
        self.printed = set()  # what this list printed a line for: (change type, message)
        # A log renamed later in the list holds its earlier messages under the new name: walk
        # the list backwards, so that each message meets the renames that follow it.
        moved, gone = {}, set()
        for change in reversed(changes):
            kind = change["type"]
            if kind in MOVES_LOG:
                moved[change["from"]] = moved.get(change["to"], change["to"])
            elif kind in NAMES_MESSAGE:
                ref = message_ref(change)
                owner = self.owner(moved.get(change["target"], change["target"]))
                log = owner["log"] if owner is not None else None
                message = None
                if log is not None and kind == "message_added":
                    message = find_message(log["messages"], change["key"])
                elif log is not None:
                    message = find_by_msgid(log, change["msgid"])
                self.found[ref] = log, message
                if message is None and kind == "message_added" and self.is_new(change["key"]):
                    gone.add(ref)
        self.unkept.update(ref[0] for ref in gone)

    def is_new(self, key):
        """Whether the message under `key` was stored in this list."""
        return key["seq"] > self.reported_seq

    def message(self, change):
        return self.found[message_ref(change)][1]

    def log_of(self, change):
        return self.found[message_ref(change)][0]

    def first(self, kind, change, message):
        """True the first time this list names `message` (or, once gone, the same message
        ref) for a change of this kind: one line is printed for it, from the state the model
        shows after the whole list."""
        seen = (kind, id(message) if message is not None else message_ref(change))
        if seen in self.printed:
            return False
        self.printed.add(seen)
        return True

    def owner(self, name):
        """The channel or conversation under a name. The model's keys are names folded with
        the server's case mapping, and a server may spell a target in another case than the
        one the record was made with: a name that is no key is folded as each mapping would
        fold it, then looked up among the display names, indexed once for the list."""
        channels, conversations = self.model["channels"], self.model["conversations"]
        record = channels.get(name) or conversations.get(name)
        for fold in CASE_FOLDS:
            if record is not None:
                break
            key = name.translate(fold)
            record = channels.get(key) or conversations.get(key)
        if record is None:
            if self.names is None:
                self.names = {c["name"]: c for c in channels.values()}
                self.names.update((c["nick"], c) for c in conversations.values())
            record = self.names.get(name)
        return record


def printed_key(name):
    """A channel's name as the record of printed lines keys it: folded as the broadest case
    mapping folds it, so that a server's other spelling of the name finds the same entry.
    Two names that only the broadest mapping takes for one share an entry, which can only
    print one of their lines again."""
    return name.translate(CASE_FOLDS[-1])


def message_ref(change):
    """The message a change names, as the change names it: its target as received, and its
    key (message_added) or its msgid (a reaction or a redaction)."""
    if change["type"] == "message_added":
        key = change["key"]
        return change["target"], key["time_ms"], key["seq"]
    return change["target"], change["msgid"]


def sort_key(key):
    return key["time_ms"], key["seq"]


def find_message(messages, key):
    """The message of a log stored under a key, or None once evicted (or for no key): the log
    is in key order, so a batch of many messages is printed without a walk of the log for
    each one."""
    if key is None:
        return None
    at = bisect.bisect_left(messages, sort_key(key), key=lambda message: sort_key(message["key"]))
    if at < len(messages) and messages[at]["key"] == key:
        return messages[at]
    return None


def find_by_msgid(log, msgid):
    """The message of a log with a msgid, or None when the log holds none."""
    return find_message(log["messages"], log["by_msgid"].get(msgid))


def print_message(target, message, log):
    kind = message["kind"]
    sender, text = message["sender"], message["text"]
    if message["redacted"]:
        line = f"<{sender}> (message redacted)"  # redacted before it was ever printed
    elif kind["type"] == "notice":
        line = f"-{sender}- {text}"
    elif kind["type"] == "tagmsg":
        line = f"TAGMSG from {sender}"  # tags only: there is no text to print
        if message["reply_to"] is not None:
            # A reaction to a message that the log does not hold is stored as such a TAGMSG.
            replied = find_by_msgid(log, message["reply_to"])
            line += f", replying to {named(replied, message['reply_to'])}"
    elif kind == {"type": "ctcp", "command": "ACTION"}:
        line = f"* {sender} {text}"
    elif kind["type"] == "ctcp":
        line = f"CTCP {kind['command']} from {sender}" + (f": {text}" if text else "")
    else:
        line = f"<{sender}> {text}"
    when = time.strftime("%H:%M:%S", time.localtime(message["key"]["time_ms"] / 1000))
    print(f"[{when}] {target} {line}")


SUMMARY_LENGTH = 24  # the most of a message's text that names it in a line about it


def named(message, msgid, text_shown=False):
    """A message as a line about it names it: its sender and the start of its text (not for a
    redacted one, unless `text_shown`), or its msgid once no log holds it."""
    if message is None:
        return f"an unknown message ({msgid})"
    sender, text = f"<{message['sender']}>", message["text"]
    if message["redacted"] and not text_shown:
        return f"{sender} (redacted)"
    if not text:
        return f"{sender} {message['kind']['type'].upper()}"
    if len(text) > SUMMARY_LENGTH:
        text = text[:SUMMARY_LENGTH] + "..."
    return f"{sender} {text!r}"


def preview_line(target, message):
    """The link preview that a message has taken, as the model shows it after the list."""
    if message is None:
        return f"* {target}: a message no longer kept took a link preview"
    if message["redacted"]:
        return f"* {target} link preview for {named(message, message['msgid'])}: withheld"
    preview = message["link_preview"]
    shown = preview["title"] + (f" - {preview['snippet']}" if preview["snippet"] else "")
    return f"* {target} link preview for {named(message, message['msgid'])}: {shown}"


def reactions_line(target, message, msgid):
    """A message's reactions as they stand after the list: each emoji and who gave it."""
    if message is None:
        return f"* {target} reactions to {named(None, msgid)}"
    reactions = "; ".join(f"{emoji} {' '.join(nicks)}"
                          for emoji, nicks in message["reactions"].items())
    return f"* {target} reactions to {named(message, msgid)}: {reactions or 'none'}"


def redaction_line(target, message, msgid):
    """A redaction of a message printed before: named by the start of the text that was shown."""
    return f"* {target} redacted: {named(message, msgid, text_shown=True)}"


def topic_line(channel):
    topic, setter = channel["topic"], channel["topic_by"]
    line = f"* {channel['name']} " + ("topic cleared" if topic is None else f"topic: {topic!r}")
    # The topic sent on join names no setter, and a TOPIC without a source an empty one.
    return f"{line} (by {setter})" if setter else line


def plural(count, word):
    return word if count == 1 else word + "s"


def prefix_of(member):
    return member["prefixes"][:1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", default="127.0.0.1:6667", help="HOST:PORT")
    parser.add_argument("--nick", default="tamber")
    parser.add_argument("--channel", default="#tamber")
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--say", default=None, help="what to say after joining")
    args = parser.parse_args()
    host, _, port = args.server.rpartition(":")
    say = args.say or f"hello from {args.nick}"
    HostLoop(host or "127.0.0.1", int(port), args.nick, args.channel, say).run(args.seconds)


if __name__ == "__main__":
    main()
