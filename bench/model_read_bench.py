"""What one `Client.model()` call costs against the number of messages kept, through the binding.

A client joins one channel with a retention of N and keeps N PRIVMSG messages with server-time,
msgid and account tags: the first N lines of bench/python_bench.py. For each N (the sizes
taking turns, best of --repeat), prints the time of one model() read, how much of it
`json.loads` took (the binding writes the model as JSON text and hands it to the interpreter's
json module, which builds the dict), the size of that text, and the time per message kept.
The work per message is the same at every size (the writer's instructions grow as the
messages kept); the time per message still grows once the text and the dicts outgrow the
processor's caches.

Run with the built module on the path, for example:
    PYTHONPATH=build/default/python python3 bench/model_read_bench.py
"""

import argparse
import json
import time

from python_bench import CHANNEL, chunks_of

SIZES = (1_250, 5_000, 10_000, 20_000, 40_000, 80_000)


def kept(count):
    """A registered client whose one channel keeps `count` messages, those of the throughput
    benchmark."""
    from tamber_client import Client

    client = Client("me", retention=count)
    client.handle_connected()
    client.handle_bytes(f":srv 001 me :Welcome\r\n:me!u@h JOIN {CHANNEL}\r\n".encode())
    for chunk in chunks_of(count):
        client.handle_bytes(chunk)
        client.poll_events()
    while client.poll_transmit() is not None:
        pass
    return client


class TimedLoads:
    """Wraps json.loads, which the binding looks up on every call, to time it and to size the
    text it reads."""

    def __init__(self):
        self.loads = json.loads
        self.seconds = 0.0
        self.size = 0

    def __call__(self, text, *args, **kwargs):
        start = time.perf_counter()
        try:
            return self.loads(text, *args, **kwargs)
        finally:
            self.seconds += time.perf_counter() - start
            self.size = len(text)


def one_read(client):
    timed = TimedLoads()
    json.loads = timed
    try:
        start = time.perf_counter()
        model = client.model()
        total = time.perf_counter() - start
    finally:
        json.loads = timed.loads
    del model
    return total, timed.seconds, timed.size


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--sizes", type=int, nargs="+", default=SIZES)
    args = parser.parse_args()
    clients = {n: kept(n) for n in args.sizes}
    for n, client in clients.items():
        messages = len(client.model()["channels"][CHANNEL]["log"]["messages"])
        assert messages == n, (n, messages)
    best = {}
    for _ in range(args.repeat):
        for n in args.sizes:  # the sizes take turns, so that a slow moment touches them all
            read = one_read(clients[n])
            if n not in best or read[0] < best[n][0]:
                best[n] = read
    print(f"{'kept':>8} {'model()':>10} {'json.loads':>11} {'share':>6} {'JSON':>9} "
          f"{'per message':>12}")
    for n in args.sizes:
        total, loads, size = best[n]
        print(f"{n:>8} {total * 1e3:>8.1f} ms {loads * 1e3:>8.1f} ms {loads / total:>6.0%} "
              f"{size / 1e6:>6.1f} MB {total / n * 1e6:>9.2f} µs")


if __name__ == "__main__":
    main()
