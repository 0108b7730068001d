"""Resident memory per stored message, through the Python binding.

Joins 100 channels and feeds 500,000 PRIVMSG lines (5,000 a channel, the default retention)
with server-time, msgid and account tags and about 49 bytes of text each, in 16 KiB chunks,
draining `poll_events` after each chunk. Prints how much the process's resident memory grew per
stored message, beside the bytes of the message's own text.

Then, on a fresh client, feeds a burst of --burst lines in one call without draining, drains
the queued events once, and prints how much memory the drained burst still holds: as the
process sees it, and once the C library has handed its own free lists back (malloc_trim), which
leaves what the client itself keeps.

Run with the built module on the path, for example:
    PYTHONPATH=build/default/python python3 bench/memory_bench.py
"""

import argparse
import ctypes
import gc
import os

CHANNELS = 100
PER_CHANNEL = 5000
CHUNK = 16 * 1024
BURST = 200_000
TEXT_BYTES = 49


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def text_of(i):
    text = f"message {i:07d} of the memory benchmark, some text"
    return (text + "." * TEXT_BYTES)[:TEXT_BYTES]


def line_of(i, channels):
    ms = 1_765_000_000_000 + i
    seconds, millis = divmod(ms, 1000)
    minute, second = divmod(seconds % 3600, 60)
    stamp = f"2025-12-06T05:{minute:02d}:{second:02d}.{millis:03d}Z"
    return (f"@time={stamp};msgid=Qm4xZ8b3{i:012d};account=acct{i % 50} "
            f":nick{i % 50}!user@host.example PRIVMSG #chan{i % channels} :{text_of(i)}\r\n")


def drained_burst(lines):
    from tamber_client import Client

    client = Client("me")
    client.handle_connected()
    client.handle_bytes(b":srv 001 me :Welcome\r\n:me!me@host JOIN #burst\r\n")
    client.poll_events()
    while client.poll_transmit() is not None:
        pass
    data = b"".join(f":n{i % 50}!u@h PRIVMSG #burst :burst line {i}\r\n".encode()
                    for i in range(lines))
    trim = ctypes.CDLL(None).malloc_trim
    gc.collect()
    trim(0)
    before = resident_bytes()
    client.handle_bytes(data)
    queued = resident_bytes() - before
    drained = len(client.poll_events())
    gc.collect()
    held = resident_bytes() - before
    trim(0)
    trimmed = resident_bytes() - before
    print(f"burst of {drained} events: {queued / 1e6:.1f} MB queued, "
          f"{held / 1e6:.1f} MB held once drained, {trimmed / 1e6:.1f} MB after malloc_trim")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--channels", type=int, default=CHANNELS)
    parser.add_argument("--per-channel", type=int, default=PER_CHANNEL)
    parser.add_argument("--burst", type=int, default=BURST)
    args = parser.parse_args()
    total = args.channels * args.per_channel

    from tamber_client import Client

    client = Client("mynick")
    client.handle_connected()
    caps = "message-tags server-time account-tag"
    setup = [f":srv CAP * LS :{caps}", f":srv CAP mynick ACK :{caps}", ":srv 001 mynick :Welcome"]
    setup += [f":mynick!me@host JOIN #chan{c}" for c in range(args.channels)]
    for line in setup:
        client.handle_bytes(line.encode() + b"\r\n")
    while client.poll_transmit() is not None:
        pass
    client.poll_events()

    # The lines are made a chunk at a time, so that only the client's own memory grows.
    gc.collect()
    before = resident_bytes()
    pending = bytearray()
    for i in range(total):
        pending += line_of(i, args.channels).encode()
        if len(pending) >= CHUNK:
            client.handle_bytes(bytes(pending))
            pending.clear()
            client.poll_events()
    client.handle_bytes(bytes(pending))
    client.poll_events()
    gc.collect()
    grown = resident_bytes() - before

    print(f"stored messages: {total}")
    print(f"resident memory grown: {grown / 1e6:.1f} MB")
    print(f"bytes per stored message: {grown / total:.0f} (text: {TEXT_BYTES} bytes)")
    del client
    drained_burst(args.burst)


if __name__ == "__main__":
    main()
