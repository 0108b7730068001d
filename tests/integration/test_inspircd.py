"""The engine against a real IRCv3 server and a real services daemon, over loopback TCP."""

import os
import signal
import socket
import time
import unittest

import hostloop
import servers
from tamber_client import Client

PASSWORD = "s3cret-" + os.urandom(4).hex()


def register_account(port, nick, password):
    """Register an account with the services' NickServ over a plain socket of our own."""
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(f"NICK {nick}\r\nUSER {nick} 0 * :{nick}\r\n".encode())
        buffer = b""
        deadline = time.monotonic() + 10
        sent = False
        while time.monotonic() < deadline:
            buffer += s.recv(4096)
            if not sent and b" 001 " in buffer:
                s.sendall(f"PRIVMSG NickServ :REGISTER {password} {nick}@example.com\r\n".encode())
                sent = True
            if b"registered" in buffer and sent:
                s.sendall(b"QUIT\r\n")
                return
        raise AssertionError("could not register the account: " + buffer.decode(errors="replace"))


def channel(session, name):
    channels = session.client.model()["channels"]
    return channels.get(name.lower())


def messages(session, name):
    ch = channel(session, name)
    return [] if ch is None else ch["log"]["messages"]


class InspIRCdTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = servers.InspIRCd(services=True).start()
        register_account(cls.server.port, "acct", PASSWORD)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.loop = hostloop.Loop()

    def tearDown(self):
        self.loop.close()

    def connect(self, nick, **options):
        session = self.loop.add(hostloop.Session(Client(nick, **options), self.server.port, nick))
        self.loop.run_until(lambda: session.of_type("registered"), what=f"{nick} registered")
        return session

    def join(self, session, name, key=None):
        def joins():
            return [c for c in session.changes("channel_joined")
                    if c["channel"].lower() == name.lower()]
        before = len(joins())
        session.client.join(name, key)
        self.loop.run_until(lambda: len(joins()) > before, what=f"{session.name} in {name}")
        # The member list follows the join.
        self.loop.run_until(lambda: session.client.model()["me"]["nick"].lower()
                            in channel(session, name)["members"], what="own membership")

    def test_registration_negotiates_capabilities_and_reads_isupport(self):
        alice = self.connect("regalice")
        acked = set(sum((e["names"] for e in alice.of_type("capabilities_acknowledged")), []))
        for cap in ("server-time", "message-tags", "echo-message", "labeled-response", "batch",
                    "away-notify", "account-tag", "extended-join", "multi-prefix"):
            self.assertIn(cap, acked)
        self.assertEqual(alice.of_type("registered")[0]["nick"], "regalice")
        tokens = {e["token"]: e["value"] for e in alice.of_type("isupport_token")}
        self.assertEqual(tokens.get("NETWORK"), "TamberTest")
        self.assertIn("PREFIX", tokens)
        self.assertEqual(alice.client.model()["me"]["nick"], "regalice")

    def test_channel_membership_topic_modes_and_nicks(self):
        alice = self.connect("chalice")
        bob = self.connect("chbob")
        self.join(alice, "#flow")
        self.join(bob, "#flow")
        self.loop.run_until(lambda: "chbob" in channel(alice, "#flow")["members"], what="bob seen")
        members = channel(alice, "#flow")["members"]
        self.assertEqual(members["chalice"]["prefixes"], "@")
        self.assertEqual(members["chbob"]["prefixes"], "")

        alice.client.set_topic("#flow", "the topic")
        self.loop.run_until(lambda: channel(bob, "#flow")["topic"] == "the topic", what="topic")
        self.assertTrue(channel(bob, "#flow")["topic_by"].startswith("chalice"))

        alice.client.send_raw_line("MODE #flow +v chbob")
        self.loop.run_until(
            lambda: channel(bob, "#flow")["members"].get("chbob", {}).get("prefixes") == "+",
            what="+v")
        alice.client.send_raw_line("MODE #flow +o chbob")
        self.loop.run_until(
            lambda: channel(alice, "#flow")["members"]["chbob"]["prefixes"] == "@+", what="+o")

        bob.client.set_away("gone fishing")
        self.loop.run_until(
            lambda: alice.client.model()["people"].get("chbob", {}).get("away") == "gone fishing",
            what="away-notify")

        bob.client.set_nick("chrob")
        self.loop.run_until(lambda: "chrob" in channel(alice, "#flow")["members"], what="nick")
        self.assertIn({"type": "nick_changed", "from": "chbob", "to": "chrob"},
                      alice.changes("nick_changed"))
        self.loop.run_until(lambda: bob.client.model()["me"]["nick"] == "chrob", what="own nick")
        self.assertIn({"type": "nick_changed", "from": "chbob", "to": "chrob"},
                      bob.changes("nick_changed"))

        alice.client.send_raw_line("KICK #flow chrob :out")
        self.loop.run_until(lambda: channel(bob, "#flow") is None
                            or "chrob" not in channel(alice, "#flow")["members"], what="kick")
        self.loop.run_until(lambda: "chrob" not in channel(alice, "#flow")["members"],
                            what="kick seen")

        self.join(bob, "#flow")
        bob.client.part("#flow", "bye")
        self.loop.run_until(lambda: bob.changes("channel_parted"), what="part")
        self.loop.run_until(lambda: "chrob" not in channel(alice, "#flow")["members"],
                            what="part seen")

        self.join(bob, "#flow")
        bob.client.quit("later")
        self.loop.run_until(lambda: "chrob" not in channel(alice, "#flow")["members"],
                            what="quit seen")

    def test_messages_are_stored_once_with_the_servers_id_and_time(self):
        alice = self.connect("msalice")
        bob = self.connect("msbob")
        self.join(alice, "#chat")
        self.join(bob, "#chat")
        alice.client.send_message("#chat", "hello bob")
        alice.client.send_notice("#chat", "a notice")
        alice.client.send_action("#chat", "waves")
        for session in (alice, bob):
            self.loop.run_until(lambda: len(messages(session, "#chat")) >= 3,
                                what=f"messages at {session.name}")
        self.loop.run_for(0.3)
        for session in (alice, bob):
            stored = messages(session, "#chat")
            self.assertEqual([m["text"] for m in stored], ["hello bob", "a notice", "waves"])
            self.assertEqual([m["kind"]["type"] for m in stored], ["privmsg", "notice", "ctcp"])
            self.assertEqual(stored[2]["kind"].get("command"), "ACTION")
            for m in stored:
                self.assertIsNotNone(m["msgid"])
                self.assertEqual(m["sender"], "msalice")
        self.assertEqual([m["msgid"] for m in messages(alice, "#chat")],
                         [m["msgid"] for m in messages(bob, "#chat")])
        self.assertTrue(all(m["own"] for m in messages(alice, "#chat")))
        self.assertFalse(any(m["own"] for m in messages(bob, "#chat")))
        self.assertEqual(channel(bob, "#chat")["unread"], 3)

        bob.client.send_message("msalice", "private word")
        self.loop.run_until(lambda: alice.client.model()["conversations"].get("msbob"),
                            what="conversation")
        log = alice.client.model()["conversations"]["msbob"]["log"]["messages"]
        self.assertEqual([m["text"] for m in log], ["private word"])

    def test_tag_messages_typing_reactions_and_voice(self):
        alice = self.connect("tgalice")
        bob = self.connect("tgbob")
        self.join(alice, "#tags")
        self.join(bob, "#tags")
        alice.client.set_typing("#tags", "active")
        self.loop.run_until(lambda: any(e["nick"] == "tgalice" and e["active"]
                                        for e in bob.of_type("typing_changed")), what="typing")
        self.assertEqual(channel(bob, "#tags")["typing"], ["tgalice"])

        alice.client.send_message("#tags", "react to me")
        self.loop.run_until(lambda: messages(bob, "#tags"), what="message")
        msgid = messages(bob, "#tags")[0]["msgid"]
        bob.client.add_reaction("#tags", msgid, "👍")
        self.loop.run_until(lambda: alice.changes("message_reacted"), what="reaction")
        self.assertEqual(alice.changes("message_reacted")[0]["msgid"], msgid)

        alice.client.send_voice_signal("#tags", {"type": "mic", "state": "on"})
        self.loop.run_until(lambda: bob.of_type("voice"), what="voice frame")
        voice = bob.of_type("voice")[0]
        self.assertEqual(voice["signal"], {"type": "mic", "state": "on"})
        self.assertEqual(voice["from"], "tgalice")
        self.assertEqual(voice["channel"].lower(), "#tags")

    def test_labeled_commands_settle_or_time_out(self):
        alice = self.connect("lbalice")
        self.join(alice, "#labels")
        alice.client.whois("lbalice")
        self.loop.run_until(lambda: alice.changes("whois_received"), what="whois")
        alice.skew_ms += 31000
        self.loop.run_for(0.3)
        self.assertEqual(alice.of_type("command_timed_out"), [])

        # A frozen server receives the command but never answers it.
        self.server.server.send_signal(signal.SIGSTOP)
        try:
            alice.client.set_topic("#labels", "unanswered")
            self.loop.run_for(0.3)
            alice.skew_ms += 31000
            self.loop.run_until(lambda: alice.of_type("command_timed_out"), what="time-out")
        finally:
            self.server.server.send_signal(signal.SIGCONT)
        self.assertEqual(alice.of_type("command_timed_out")[0]["command"], "TOPIC")

    def test_monitor_reports_presence(self):
        alice = self.connect("moalice")
        alice.client.watch_nicks(["mocarol"])
        self.loop.run_for(0.3)
        carol = self.connect("mocarol")
        self.loop.run_until(lambda: {"type": "presence_changed", "nick": "mocarol", "online": True}
                            in alice.events, what="online")
        carol.client.quit("bye")
        self.loop.run_until(lambda: {"type": "presence_changed", "nick": "mocarol", "online": False}
                            in alice.events, what="offline")

    def test_history_replayed_on_join_is_historical_and_not_unread(self):
        alice = self.connect("hialice")
        self.join(alice, "#hist")
        # The server keeps a channel's history only with its history mode set.
        alice.client.send_raw_line("MODE #hist +H 50:1d")
        self.loop.run_for(0.3)
        for text in ("one", "two"):
            alice.client.send_message("#hist", text)
        self.loop.run_until(lambda: len(messages(alice, "#hist")) == 2, what="sent")
        bob = self.connect("hibob")
        self.join(bob, "#hist")
        self.loop.run_until(lambda: len(messages(bob, "#hist")) == 2, what="replay")
        self.assertTrue(all(m["historical"] for m in messages(bob, "#hist")))
        self.assertEqual(channel(bob, "#hist")["unread"], 0)

    def test_sasl_plain_with_the_right_and_a_wrong_password(self):
        good = self.connect("acct", sasl={"mechanism": "plain", "username": "acct",
                                          "password": PASSWORD})
        self.assertEqual(good.of_type("logged_in")[0]["account"], "acct")
        self.assertEqual(good.client.model()["me"]["account"], "acct")
        bad = self.loop.add(hostloop.Session(
            Client("acct2", sasl={"mechanism": "plain", "username": "acct", "password": "wrong"}),
            self.server.port, "bad"))
        self.loop.run_until(lambda: bad.of_type("sasl_failed"), what="sasl failure")
        self.assertEqual(bad.of_type("sasl_failed")[0]["reason"], "rejected")
        self.loop.run_until(lambda: bad.of_type("registered"), what="registration after failure")

        # The account reaches the other side's model through extended-join and account-tag.
        watcher = self.connect("acwatch")
        self.join(watcher, "#acct")
        self.join(good, "#acct")
        self.loop.run_until(
            lambda: watcher.client.model()["people"].get("acct", {}).get("account") == "acct",
            what="account seen")
        good.client.send_message("#acct", "signed")
        self.loop.run_until(lambda: messages(watcher, "#acct"), what="message")
        self.assertEqual(messages(watcher, "#acct")[0]["account"], "acct")


class ReconnectTest(unittest.TestCase):
    """Keep-alive and the loss of the server, with a server of its own to stop."""

    def test_keepalive_then_reconnect_and_restore(self):
        server = servers.InspIRCd().start()
        loop = hostloop.Loop()
        try:
            alice = loop.add(hostloop.Session(Client("rcalice"), server.port, "rcalice"))
            loop.run_until(lambda: alice.of_type("registered"), what="registered")
            alice.client.join("#locked", "sesame")
            loop.run_until(lambda: alice.changes("channel_joined"), what="joined")
            alice.client.send_raw_line("MODE #locked +k sesame")
            alice.client.send_message("#locked", "remember me")
            loop.run_until(lambda: messages(alice, "#locked"), what="message")

            # Past the keep-alive: the engine pings, the server answers, the link stays up.
            alice.skew_ms += 31000
            loop.run_until(lambda: any(b"PING" in chunk for chunk in alice.sent), what="ping")
            loop.run_for(0.5)
            alice.skew_ms += 5000
            loop.run_for(0.3)
            self.assertEqual(alice.of_type("link_dead"), [])
            self.assertTrue(alice.connected())

            server.kill_server()
            loop.run_until(lambda: not alice.connected(), what="transport loss")
            loop.run_until(lambda: alice.of_type("reconnect_after"), what="reconnect cue")
            self.assertEqual(channel(alice, "#locked")["members"], {})

            server.start()
            alice.events.clear()
            alice.sent.clear()
            alice.connect()
            loop.run_until(lambda: alice.of_type("registered"), what="registered again")
            loop.run_until(lambda: alice.changes("channel_joined"), what="re-joined")
            self.assertIn(b"JOIN #locked sesame\r\n", alice.sent)
            self.assertEqual([m["text"] for m in messages(alice, "#locked")], ["remember me"])
        finally:
            loop.close()
            server.stop()


if __name__ == "__main__":
    unittest.main()
