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
    def test_steady_over_a_thousand_cycles(self):
        nick, channel = "refnick", "#refchan"
        data = b":srv 005 refnick NETWORK=x :ok\r\nPING :t\r\n"
        for _ in range(1000):  # warm caches (json, collections.abc, free lists, dict sizes)
            cycle(nick, channel, data)
        before = [sys.getrefcount(o) for o in (Client, nick, channel, data, None, True)]
        tracemalloc.start()
        start, _ = tracemalloc.get_traced_memory()
        for _ in range(1000):
            cycle(nick, channel, data)
        end, _ = tracemalloc.get_traced_memory()
        tracemalloc.stop()
        after = [sys.getrefcount(o) for o in (Client, nick, channel, data, None, True)]
        self.assertEqual(after[:4], before[:4])
        # Immortal from 3.12 on; before that, steady.
        # None and True are shared with the whole interpreter, whose caches make their counts
        # swing by some hundreds; one reference lost per cycle would add a thousand.
        for b, a in zip(before[4:], after[4:]):
            self.assertLess(a - b, 1000)
        self.assertLess(end - start, 16 * 1000)  # less than one small object a cycle


if __name__ == "__main__":
    unittest.main()
