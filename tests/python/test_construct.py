"""Construction: Client(nick, ...) and Client.from_config(config)."""

import json
import unittest

from tamber_client import Client

from support import HAS_NOTES, check_reader_refusals, drain, notes


def registration(client):
    """The registration lines a client queues when its transport comes up."""
    client.handle_connected()
    return drain(client)


class ConstructorTest(unittest.TestCase):
    def test_defaults(self):
        client = Client("mynick")
        self.assertEqual(client.model()["me"]["nick"], "mynick")
        self.assertEqual(client.model()["retention"], 5000)
        self.assertEqual(drain(client), [])
        self.assertEqual(client.poll_events(), [])
        self.assertIsNone(client.poll_timeout())

    def test_same_client_however_the_defaults_are_given(self):
        expected = registration(Client("mynick"))
        self.assertIn(b"NICK mynick\r\n", expected)
        for client in (Client(nick="mynick"), Client("mynick", username=None, realname=None),
                       Client("mynick", username="", realname=""),
                       Client("mynick", password=None, sasl=None, retention=None,
                              alt_nicks=None)):
            self.assertEqual(registration(client), expected)

    def test_options_reach_the_engine(self):
        lines = registration(Client("mynick", username="me", realname="Real Name",
                                    password="pw"))
        self.assertIn(b"PASS pw\r\n", lines)
        self.assertTrue(any(line.startswith(b"USER me ") and line.endswith(b":Real Name\r\n")
                            for line in lines), lines)

    def test_retention(self):
        self.assertEqual(Client("mynick", retention=0).model()["retention"], 1)
        self.assertEqual(Client("mynick", retention=7).model()["retention"], 7)
        with self.assertRaises(OverflowError) as caught:
            Client("mynick", retention=-1)
        if HAS_NOTES:
            self.assertEqual(notes(caught.exception), ["while processing 'retention'"])

    def test_alt_nicks(self):
        with self.assertRaises(TypeError) as caught:
            Client("mynick", alt_nicks="other")
        if HAS_NOTES:
            self.assertEqual(notes(caught.exception), ["while processing 'alt_nicks'"])
        Client("mynick", alt_nicks=("other",))
        Client("mynick", alt_nicks=[])

    def test_conversion_order(self):
        with self.assertRaises(TypeError) as caught:
            Client(5, sasl=set())
        self.assertEqual(str(caught.exception), "'int' object is not an instance of 'str'")
        with self.assertRaises(TypeError) as caught:
            Client("mynick", realname=5, retention=-1)
        if HAS_NOTES:
            self.assertEqual(notes(caught.exception), ["while processing 'realname'"])
        with self.assertRaises(OverflowError):
            Client("mynick", retention=-1, sasl=set())

    def test_sasl(self):
        with self.assertRaises(ValueError) as caught:
            Client("mynick", sasl=5)
        self.assertEqual(str(caught.exception), "invalid sasl: invalid type: integer `5`, "
                         "expected internally tagged enum Credentials at line 1 column 1")
        self.assertEqual(notes(caught.exception), [])
        with self.assertRaises(ValueError) as caught:
            Client("mynick", sasl='{"mechanism": "external"} x')
        self.assertEqual(str(caught.exception),
                         "invalid sasl: trailing characters at line 1 column 27")
        with self.assertRaises(ValueError) as caught:
            Client("mynick", sasl={"mechanism": "plain", "username": "me"})
        self.assertEqual(str(caught.exception), "invalid sasl: missing field `password`")
        with self.assertRaises(TypeError) as caught:
            Client("mynick", sasl={"mechanism"})
        self.assertIn("not JSON serializable", str(caught.exception))
        self.assertEqual(notes(caught.exception), [])

    def test_sasl_as_dict_or_text(self):
        external = {"mechanism": "external"}
        Client("mynick", sasl=external)
        Client("mynick", sasl=json.dumps(external))
        Client("mynick", sasl=["plain", "me", "secret"])
        Client("mynick", sasl={"mechanism": "scram", "username": "me", "password": "pw",
                               "nonce": "abc"})


class FromConfigTest(unittest.TestCase):
    def test_equals_the_constructor(self):
        expected = registration(Client("mynick"))
        for config in ({"nick": "mynick"}, '{"nick": "mynick"}', ["mynick"],
                       {"nick": "mynick", "username": "", "colour": [1, 2]}):
            with self.subTest(config):
                self.assertEqual(registration(Client.from_config(config)), expected)
        self.assertEqual(registration(Client.from_config(config={"nick": "mynick"})), expected)

    def test_every_field(self):
        client = Client.from_config({
            "nick": "mynick", "username": "me", "realname": "Real", "password": "pw",
            "sasl": {"mechanism": "external"}, "retention": 3, "alt_nicks": ["other"]})
        self.assertEqual(client.model()["retention"], 3)
        self.assertIn(b"PASS pw\r\n", registration(client))

    def test_empty_config(self):
        client = Client.from_config({})
        self.assertEqual(client.model()["me"]["nick"], "")

    def test_refusals(self):
        cases = [
            (None, "invalid config: invalid type: null, expected struct Config at line 1 column 4"),
            ("", "invalid config: EOF while parsing a value at line 1 column 0"),
            ({"nick": None}, None),
            ({"retention": -1}, None),
            ({"sasl": {"mechanism": "nope"}}, None),
            ('["a","","",null,null,5000,[],}',
             "invalid config: trailing comma at line 1 column 30"),
            ('["a","","",null,null,5000,[],"b"]',
             "invalid config: trailing characters at line 1 column 30"),
        ]
        check_reader_refusals(self, Client.from_config, "invalid config: ", cases)

    def test_json_dumps_errors_pass_unchanged(self):
        with self.assertRaises(TypeError) as caught:
            Client.from_config({"nick": {1, 2}})
        self.assertIn("not JSON serializable", str(caught.exception))
        self.assertEqual(notes(caught.exception), [])

    def test_result_is_a_client(self):
        self.assertIs(type(Client.from_config({"nick": "a"})), Client)
        self.assertIs(type(Client("a").from_config({"nick": "b"})), Client)


class UnregistrableTest(unittest.TestCase):
    """A value that would keep a registration line from being sent is refused by both
    constructors, naming its field."""

    def build_both(self, nick, **options):
        yield lambda: Client(nick, **options)
        yield lambda: Client.from_config(dict(options, nick=nick))

    def test_refused(self):
        cases = [
            ("nick", "me\r\nQUIT", {}),
            ("nick", "a b", {}),  # it would be the username too
            ("username", "me", {"username": "a b"}),
            ("username", "me", {"username": ":me"}),
            ("username", "me", {"username": "me\n"}),
            ("realname", "me", {"realname": "Real\rName"}),
            ("password", "me", {"password": "pw\0"}),
            ("alt_nicks", "me", {"alt_nicks": ["me2", "me\n3"]}),
        ]
        for field, nick, options in cases:
            for build in self.build_both(nick, **options):
                with self.subTest(field=field, nick=nick, options=options):
                    with self.assertRaises(ValueError) as caught:
                        build()
                    self.assertEqual(str(caught.exception), f"invalid {field}: the server "
                                     "could never receive its registration line")
                    self.assertEqual(notes(caught.exception), [])

    def test_accepted(self):
        cases = [
            ("", {}),
            ("me", {"username": "", "realname": ""}),
            ("a b", {"username": "u"}),
            ("me", {"username": "a:b", "realname": ":Real Name", "password": ":a b",
                    "alt_nicks": ["", "c d"]}),
        ]
        for nick, options in cases:
            for build in self.build_both(nick, **options):
                with self.subTest(nick=nick, options=options):
                    self.assertEqual(build().model()["me"]["nick"], nick)
        lines = registration(Client("me", realname=":Real Name", password=":a b"))
        self.assertEqual(lines, [b"CAP LS 302\r\n", b"PASS ::a b\r\n", b"NICK me\r\n",
                                 b"USER me 0 * ::Real Name\r\n"])


if __name__ == "__main__":
    unittest.main()
