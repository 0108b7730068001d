"""Reference counts stay steady over many create-use-drop cycles."""

import sys
import tracemalloc
import unittest

from tamber_client import Client


def cycle(nick, channel, data):
    """One client's life: built, driven through most methods, refused a few times, dropped."""
    client = Client(nick, username=nick, alt_nicks=[nick], sasl={"mechanism": "external"})
    client.handle_connected()
    client.handle_bytes(data)
    client.tick(1000, 2000)
    client.poll_timeout()
    client.join(channel, None)
    client.watch_nicks((nick, channel))
    client.command({"type": "part", "channel": channel})
    for bad in (lambda: client.join(5), lambda: client.watch_nicks({nick}),
                lambda: client.command("{"), lambda: client.set_typing(channel, nick),
                lambda: client.handle_bytes([256])):
        try:
            bad()
        except (TypeError, ValueError, OverflowError):
            pass
    while client.poll_transmit() is not None:
        pass
    client.poll_events()
    client.handle_disconnected()
    other = Client.from_config({"nick": nick})
    other.handle_connected()  # dropped with unsent chunks and events
    return client.poll_events()


class RefcountTest(unittest.TestCase):
    def test_steady_over_thousands_of_cycles(self):
        nick, channel = "refnick", "#refchan"
        data = b":srv 005 refnick NETWORK=x :ok\r\nPING :t\r\n"
        for _ in range(1000):  # warm caches (json, collections.abc, free lists, dict sizes)
            cycle(nick, channel, data)
        before = [sys.getrefcount(o) for o in (Client, nick, channel, data, None, True)]
        tracemalloc.start()
        growth = []
        # Several batches, judged by the smallest: a cache that grows in one batch does not
        # grow in all of them, a lost object does.
        for _ in range(4):
            start, _ = tracemalloc.get_traced_memory()
            for _ in range(1000):
                cycle(nick, channel, data)
            end, _ = tracemalloc.get_traced_memory()
            growth.append(end - start)
        tracemalloc.stop()
        after = [sys.getrefcount(o) for o in (Client, nick, channel, data, None, True)]
        self.assertEqual(after[:4], before[:4])
        # None and True are shared with the whole interpreter, whose caches make their counts
        # swing by some hundreds; one reference lost per cycle would add a thousand.
        for b, a in zip(before[4:], after[4:]):
            self.assertLess(a - b, 1000)
        # The interpreter's caches grow now and then; one object lost per cycle (32 bytes at
        # least) would show in every batch.
        self.assertLess(min(growth), 24 * 1000, growth)


if __name__ == "__main__":
    unittest.main()
