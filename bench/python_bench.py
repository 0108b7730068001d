"""Received-line throughput of the whole host loop, through the Python binding.

Feeds 200,000 tagged PRIVMSG lines to `Client.handle_bytes` in 16 KiB chunks, draining
`poll_events` after each chunk, and measures in the same run Debian's python3-irc library
processing the same bytes, read from a fake socket in chunks of the same size. Prints the lines
a second of each and their ratio (the goal is at least 5).

Run with the built module on the path, for example:
    PYTHONPATH=build/default/python python3 bench/python_bench.py
"""

import argparse
import json
import os
import subprocess
import sys
import time

LINES = 200_000
CHUNK = 16 * 1024
CHANNEL = "#bench"
DEBIAN_PACKAGES = "/usr/lib/python3/dist-packages"


def server_lines(count):
    base_ms = 1_765_000_000_000
    for i in range(count):
        ms = base_ms + i
        stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(ms // 1000))
        yield (f"@time={stamp}.{ms % 1000:03d}Z;msgid=m{i};account=acct{i % 50} "
               f":nick{i % 50}!user@host.example PRIVMSG {CHANNEL} :message number {i}, "
               f"with a little more text to carry")


def chunks_of(count):
    data = "".join(line + "\r\n" for line in server_lines(count)).encode()
    return [data[i:i + CHUNK] for i in range(0, len(data), CHUNK)]


def bench_tamber(chunks):
    from tamber_client import Client

    client = Client("mynick")
    client.handle_connected()
    caps = "message-tags server-time account-tag"
    for line in (f":srv CAP * LS :{caps}", f":srv CAP mynick ACK :{caps}",
                 ":srv 001 mynick :Welcome", f":mynick!me@host JOIN {CHANNEL}"):
        client.handle_bytes(line.encode() + b"\r\n")
    while client.poll_transmit() is not None:
        pass
    client.poll_events()

    events = 0
    start = time.perf_counter()
    for chunk in chunks:
        client.handle_bytes(chunk)
        events += len(client.poll_events())
    elapsed = time.perf_counter() - start
    return elapsed, events


class FakeSocket:
    def __init__(self, chunks):
        self.chunks = iter(chunks)

    def recv(self, size):
        return next(self.chunks, b"")

    def send(self, data):
        return len(data)

    def close(self):
        pass


def bench_irc(chunks):
    if DEBIAN_PACKAGES not in sys.path:
        sys.path.append(DEBIAN_PACKAGES)
    import irc.client

    reactor = irc.client.IRC()
    events = [0]
    reactor.add_global_handler("pubmsg", lambda connection, event: events.__setitem__(
        0, events[0] + 1))
    connection = reactor.server()
    connection.connect("irc.example.net", 6667, "mynick",
                       connect_factory=lambda address: FakeSocket(chunks))
    start = time.perf_counter()
    for _ in chunks:
        connection.process_data()
    elapsed = time.perf_counter() - start
    return elapsed, events[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lines", type=int, default=LINES)
    parser.add_argument("--irc-only", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    chunks = chunks_of(args.lines)

    if args.irc_only:
        print(json.dumps(bench_irc(chunks)))
        return

    tamber_s, tamber_events = bench_tamber(chunks)
    try:
        irc_s, irc_events = bench_irc(chunks)
        irc_python = sys.executable
    except ImportError:
        # The library is packaged for the system interpreter; measure it there.
        irc_python = "/usr/bin/python3"
        output = subprocess.run([irc_python, __file__, "--irc-only", "--lines", str(args.lines)],
                                check=True, capture_output=True, text=True,
                                env=dict(os.environ, PYTHONPATH="")).stdout
        irc_s, irc_events = json.loads(output)

    tamber_rate = args.lines / tamber_s
    irc_rate = args.lines / irc_s
    print(f"{args.lines} lines in {len(chunks)} chunks of {CHUNK} bytes")
    print(f"tamber_client: {tamber_rate:12,.0f} lines/s  ({tamber_s:.3f} s, {tamber_events} "
          f"events, {sys.executable})")
    print(f"python3-irc:   {irc_rate:12,.0f} lines/s  ({irc_s:.3f} s, {irc_events} events, "
          f"{irc_python})")
    print(f"ratio:         {tamber_rate / irc_rate:12.2f} (goal: at least 5)")


if __name__ == "__main__":
    main()
