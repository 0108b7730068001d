"""The engine against a plain server without message tags or CAP 302."""

import unittest

import hostloop
import servers
from tamber_client import Client


class NgIRCdTest(unittest.TestCase):
    def test_registers_and_chats_without_sending_a_tag(self):
        with servers.NgIRCd() as server:
            server.start()
            loop = hostloop.Loop()
            try:
                alice = loop.add(hostloop.Session(Client("ngalice"), server.port, "ngalice"))
                bob = loop.add(hostloop.Session(Client("ngbob"), server.port, "ngbob"))
                loop.run_until(lambda: alice.of_type("registered") and bob.of_type("registered"),
                               what="registered")
                for s in (alice, bob):
                    s.client.join("#plain")
                    loop.run_until(lambda: s.changes("channel_joined"), what="joined")
                alice.client.send_message("#plain", "hello plain world")
                loop.run_until(lambda: bob.changes("message_added"), what="message")
                log = bob.client.model()["channels"]["#plain"]["log"]["messages"]
                self.assertEqual([(m["sender"], m["text"]) for m in log],
                                 [("ngalice", "hello plain world")])
                # Without echo-message the own message is stored from the engine's copy.
                log = alice.client.model()["channels"]["#plain"]["log"]["messages"]
                self.assertEqual([m["text"] for m in log], ["hello plain world"])
                for s in (alice, bob):
                    self.assertFalse([c for c in s.sent if c.startswith(b"@")])
            finally:
                loop.close()


if __name__ == "__main__":
    unittest.main()
