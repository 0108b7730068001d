#!/usr/bin/env python3
"""A complete host program for tamber_client: one IRC session over a real socket.

The engine does no I/O, so this loop does it: it writes every chunk that `poll_transmit`
returns, waits with `selectors` until the socket is readable or the engine's next deadline
(`poll_timeout`) comes, feeds what it read to `handle_bytes`, calls `tick` with the monotonic
and the wall clock, and handles every event of `poll_events`, reading the model at most once
for each list of events. It joins a channel, says hello, prints what happens, and quits
cleanly on Ctrl-C or after --seconds.

    python3 examples/host_loop.py --server 127.0.0.1:6667 --nick demo --channel '#demo'
"""

import argparse
import bisect
import functools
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
# events that reported it, and never looked at again. Its logs need hold no more than one
# list brings, not the default 5000 messages each that a host with scrollback wants, and a
# smaller model is quicker to read. A list that brings more than this to one log (a long
# history batch, a burst of short lines in one read) prints only the newest of them.
RETENTION = 1000


class HostLoop:
    def __init__(self, host, port, nick, channel, say):
        self.host, self.port = host, port
        self.channel = channel
        self.say = say
        self.client = Client(nick, retention=RETENTION)
        self.selector = selectors.DefaultSelector()
        self.sock = None
        self.start = time.monotonic()
        self.reconnect_at = None
        self.greeted = False
        self.capabilities = []
        # The member list last printed for each channel: one change can come as more than
        # one event (the JOIN, then the NAMES reply), and a list is printed only when it moved.
        self.printed_members = {}

    # The two clocks the engine is ticked with.
    def monotonic_ms(self):
        return int((time.monotonic() - self.start) * 1000)

    @staticmethod
    def unix_ms():
        return int(time.time() * 1000)

    def connect(self):
        self.sock = socket.create_connection((self.host, self.port), timeout=10)
        self.sock.setblocking(False)
        self.selector.register(self.sock, selectors.EVENT_READ)
        print(f"* connected to {self.host}:{self.port}")
        self.client.handle_connected()

    def disconnected(self):
        if self.sock is not None:
            self.selector.unregister(self.sock)
            self.sock.close()
            self.sock = None
            print("* connection closed")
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

    def wait_and_read(self, until):
        timeout = max(0.0, until - time.monotonic())
        deadline = self.client.poll_timeout()
        if deadline is not None:
            timeout = min(timeout, max(0.0, (deadline - self.monotonic_ms()) / 1000))
        if self.reconnect_at is not None:
            timeout = min(timeout, max(0.0, self.reconnect_at - time.monotonic()))
        if self.sock is None:
            time.sleep(timeout)
            return
        for _key, _mask in self.selector.select(timeout):
            try:
                data = self.sock.recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if data:
                self.client.handle_bytes(data)
            else:
                self.disconnected()

    def run(self, seconds):
        self.connect()
        until = time.monotonic() + seconds
        try:
            while time.monotonic() < until:
                self.flush()
                self.wait_and_read(until)
                self.client.tick(self.monotonic_ms(), self.unix_ms())
                self.handle_events(self.client.poll_events())
                if self.reconnect_at is not None and time.monotonic() >= self.reconnect_at:
                    self.reconnect_at = None
                    self.connect()
        except KeyboardInterrupt:
            print("* interrupted")
        self.quit()

    def quit(self):
        if self.sock is None:
            return
        self.client.quit("bye")
        self.flush()
        # Give the server a moment to close the link after QUIT.
        end = time.monotonic() + 2
        while self.sock is not None and time.monotonic() < end:
            self.wait_and_read(end)
        if self.sock is not None:
            self.disconnected()

    # Events.
    def handle_events(self, events):
        """Handles one list that poll_events() returned. model() writes the whole model and
        parses it, so its cost grows with everything kept: it is read once for the list, when
        the first event that needs it comes, and never for a list whose events do not. Every
        event of the list reports a change made before the list was drained, so that one read
        shows them all; what the handlers' own calls change comes in a later list."""
        model = functools.cache(self.client.model)
        for event in events:
            self.handle(event, model)

    def handle(self, event, model):
        kind = event["type"]
        if kind == "registered":
            print(f"* capabilities: {' '.join(self.capabilities)}")
            print(f"* registered as {event['nick']}")
            self.client.join(self.channel)
        elif kind == "capabilities_acknowledged":
            self.capabilities.extend(event["names"])
        elif kind == "nick_in_use":
            print(f"* nick {event['refused']} is taken, trying {event['trying']}")
        elif kind == "reconnect_after":
            print(f"* reconnecting in {event['after_ms']} ms")
            self.reconnect_at = time.monotonic() + event["after_ms"] / 1000
        elif kind == "reconnect_abandoned":
            print("* giving up reconnecting")
        elif kind == "link_dead":
            print("* the server stopped answering")
            self.disconnected()
        elif kind == "server_reply":
            print(f"* server {event['severity']}: {event['command']} {event['code']} {event['text']}")
        elif kind == "model_changed":
            self.model_changed(event["change"], model)

    def model_changed(self, change, model):
        kind = change["type"]
        if kind == "channel_joined":
            print(f"* joined {change['channel']}")
            if not self.greeted:
                self.greeted = True
                self.client.send_message(self.channel, self.say)
        elif kind == "channel_parted":
            print(f"* left {change['channel']}")
        elif kind == "message_added":
            self.print_message(change["target"], change["key"], model())
        elif kind == "channel_members_changed":
            channel = find(model()["channels"], change["channel"])
            if channel is not None:
                members = " ".join(prefix_of(m) + nick for nick, m in channel["members"].items())
                if self.printed_members.get(channel["name"]) != members:
                    self.printed_members[channel["name"]] = members
                    print(f"* {channel['name']} members: {members}")
        elif kind == "channel_topic_changed":
            channel = find(model()["channels"], change["channel"])
            if channel is not None:
                print(f"* {channel['name']} topic: {channel['topic']!r} (by {channel['topic_by']})")
        elif kind == "nick_changed":
            print(f"* {change['from']} is now {change['to']}")

    @staticmethod
    def print_message(target, key, model):
        log_owner = find(model["channels"], target) or find(model["conversations"], target)
        if log_owner is None:
            return
        message = find_message(log_owner["log"]["messages"], key)
        if message is None:
            return
        kind = message["kind"]
        when = time.strftime("%H:%M:%S", time.localtime(key["time_ms"] / 1000))
        if kind == {"type": "ctcp", "command": "ACTION"}:
            print(f"[{when}] {target} * {message['sender']} {message['text']}")
        elif kind["type"] == "notice":
            print(f"[{when}] {target} -{message['sender']}- {message['text']}")
        else:
            print(f"[{when}] {target} <{message['sender']}> {message['text']}")


def find(records, name):
    """The record stored under a name: keys are folded, so fall back to the display name."""
    if name in records:
        return records[name]
    for record in records.values():
        if record.get("name", record.get("nick")) == name:
            return record
    return None


def sort_key(key):
    return key["time_ms"], key["seq"]


def find_message(messages, key):
    """The message of a log stored under a key, or None once evicted: the log is in key order,
    so a batch of many messages is printed without a walk of the log for each one."""
    at = bisect.bisect_left(messages, sort_key(key), key=lambda message: sort_key(message["key"]))
    if at < len(messages) and messages[at]["key"] == key:
        return messages[at]
    return None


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
