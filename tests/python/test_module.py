"""The module tamber_client, the type Client and its method table."""

import gc
import importlib
import inspect
import sys
import unittest
import weakref

import tamber_client
from tamber_client import Client

# The method table in order, with each method's text signature.
METHODS = [
    ("from_config", "(config)"),
    ("handle_connected", "($self)"),
    ("handle_disconnected", "($self)"),
    ("tick", "(monotonic_ms, unix_ms)"),
    ("poll_timeout", "($self)"),
    ("command", "(command)"),
    ("join", "($self, channel, key=None)"),
    ("part", "($self, channel, reason=None)"),
    ("send_message", "($self, target, text)"),
    ("send_notice", "($self, target, text)"),
    ("send_action", "($self, target, text)"),
    ("set_nick", "($self, nick)"),
    ("set_topic", "($self, channel, topic=None)"),
    ("set_away", "($self, message=None)"),
    ("set_typing", "($self, target, state)"),
    ("add_reaction", "($self, target, msgid, emoji)"),
    ("remove_reaction", "($self, target, msgid, emoji)"),
    ("redact_message", "($self, target, msgid, reason=None)"),
    ("mark_read", "($self, target, at_ms)"),
    ("fetch_history", "($self, target, before_msgid=None, limit=50)"),
    ("set_metadata", "($self, key, value=None)"),
    ("subscribe_metadata", "($self, keys)"),
    ("whois", "($self, nick)"),
    ("rename_channel", "($self, channel, new_name, reason=None)"),
    ("create_invite_link", "($self, channel=None, description=None)"),
    ("list_invite_links", "($self)"),
    ("delete_invite_link", "($self, share_id)"),
    ("redeem_invite_code", "($self, code)"),
    ("generate_token", "($self, service)"),
    ("watch_nicks", "($self, nicks)"),
    ("unwatch_nicks", "($self, nicks)"),
    ("send_voice_signal", "($self, channel, signal)"),
    ("quit", "($self, reason=None)"),
    ("send_raw_line", "($self, line)"),
    ("handle_bytes", "(data)"),
    ("poll_transmit", "($self)"),
    ("poll_events", "($self)"),
    ("model", "($self)"),
]

# Doc texts that stand word for word (after the signature block).
EXACT_DOCS = {
    "handle_connected": "Tell the engine the transport is up. Queues the registration burst.",
    "handle_disconnected": "Tell the engine its transport died. The model survives, so a "
    "reconnect can resume from it.",
    "handle_bytes": "Feed whatever the transport read. Partial lines are held until the rest "
    "arrives.",
    "tick": "Advance the clock. `monotonic_ms` drives every deadline; `unix_ms` only stamps a "
    "message\nthe server did not stamp itself with `server-time`.",
    "command": "Do something on this connection. `command` is JSON text with the same shape as\n"
    "`tamber_client::Command`.",
    "part": "Leave a channel.",
    "send_notice": "Send a notice, which by convention must never be auto-replied to.",
    "send_action": "Send a `CTCP ACTION`, the third-person form.",
    "set_nick": "Change our nick.",
    "set_topic": "Set or clear a channel topic.",
    "set_away": "Mark ourselves away, or come back.",
    "add_reaction": "React to a message with an emoji.",
    "remove_reaction": "Take a reaction back.",
    "redact_message": "Ask the server to delete a message.",
    "mark_read": "Tell the server how far we have read, in milliseconds since the Unix epoch.",
    "set_metadata": "Set one of our own metadata keys, or clear it.",
    "subscribe_metadata": "Ask to be told when these metadata keys change on anyone we can see.",
    "rename_channel": "Rename a channel, keeping everyone in it and everything said in it.",
    "create_invite_link": "Make an invitation link to a channel, or to the network when no "
    "channel is named.",
    "list_invite_links": "Ask for the invitation links we have made.",
    "delete_invite_link": "Withdraw an invitation link.",
    "redeem_invite_code": "Redeem an invitation code. Only before registering, which is the "
    "point of it.",
    "generate_token": "Mint a bearer token for one of the network's services, such as its file "
    "host.",
    "watch_nicks": "Watch these nicks, so the server says when they come and go.",
    "unwatch_nicks": "Stop watching these nicks.",
    "quit": "Leave the network.",
    "send_raw_line": "Send a line we do not model. The escape hatch, so a host is never stuck "
    "waiting for us.",
    "from_config": "Build an engine from a whole config at once, for a host that already holds "
    "one as a dict or\nas JSON text, rather than as separate arguments.\n\n`config` has the same "
    "shape as `tamber_client::Config`. Only `nick` is required.",
    "model": "Everything the connection knows: channels, members, conversations and messages. "
    "For a host\nthat only wants the model, not a diff of what changed.\n\nA call rather than a "
    "property, because it serialises the whole model, and an attribute\nwould hide that cost "
    "from a caller reading two fields in a row.",
}

STANDARD_MODULE_ATTRIBUTES = {
    "__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__",
}


class ModuleTest(unittest.TestCase):
    def test_module_holds_the_class_and_all(self):
        self.assertEqual(tamber_client.__all__, ["Client"])
        self.assertIs(type(tamber_client.__all__), list)
        self.assertEqual(set(vars(tamber_client)) - STANDARD_MODULE_ATTRIBUTES,
                         {"Client", "__all__"})
        self.assertEqual(tamber_client.__doc__,
                         "The extension module Python imports as `tamber_client`.")
        self.assertTrue(tamber_client.__file__.endswith("tamber_client.abi3.so"))

    def test_names_of_the_class(self):
        self.assertEqual(Client.__module__, "tamber_client")
        self.assertEqual(Client.__qualname__, "Client")
        self.assertEqual(Client.__name__, "Client")
        self.assertEqual(Client.__mro__, (Client, object))

    def test_reimport_adds_the_same_type(self):
        saved = sys.modules.pop("tamber_client")
        try:
            again = importlib.import_module("tamber_client")
            self.assertIsNot(again, saved)
            self.assertIs(again.Client, Client)
            self.assertEqual(again.__all__, ["Client"])
        finally:
            sys.modules["tamber_client"] = saved


class TypePropertiesTest(unittest.TestCase):
    def test_cannot_be_subclassed(self):
        with self.assertRaises(TypeError):
            class Sub(Client):  # noqa: F841
                pass

    def test_no_instance_dict_and_no_weak_references(self):
        client = Client("mynick")
        with self.assertRaises(AttributeError):
            client.colour = "blue"
        self.assertFalse(hasattr(client, "__dict__"))
        with self.assertRaises(TypeError):
            weakref.ref(client)

    def test_not_tracked_by_the_collector(self):
        self.assertFalse(gc.is_tracked(Client("mynick")))

    def test_object_behaviour_is_inherited(self):
        a, b = Client("a"), Client("a")
        self.assertNotEqual(a, b)
        self.assertEqual(a, a)
        self.assertIsInstance(hash(a), int)
        self.assertTrue(repr(a).startswith("<tamber_client.Client object at "))

    def test_object_new_refuses_the_class(self):
        with self.assertRaises(TypeError):
            object.__new__(Client)


class SignatureAndDocTest(unittest.TestCase):
    def test_class_signature(self):
        self.assertEqual(
            Client.__text_signature__,
            "(nick, *, username=None, realname=None, password=None, sasl=None, retention=None, "
            "alt_nicks=None)")
        parameters = inspect.signature(Client).parameters
        self.assertEqual(list(parameters), ["nick", "username", "realname", "password", "sasl",
                                            "retention", "alt_nicks"])
        self.assertEqual(parameters["nick"].kind, inspect.Parameter.POSITIONAL_OR_KEYWORD)
        self.assertIs(parameters["nick"].default, inspect.Parameter.empty)
        for name in list(parameters)[1:]:
            self.assertEqual(parameters[name].kind, inspect.Parameter.KEYWORD_ONLY)
            self.assertIsNone(parameters[name].default)

    def test_class_doc(self):
        doc = Client.__doc__
        self.assertTrue(doc.startswith("One connection, wrapped for Python.\n\n"))
        self.assertNotIn("--", doc.splitlines()[0])
        self.assertNotIn("ValueError", doc)
        example = doc.split("```python\n", 1)[1].split("```", 1)[0]
        compile(example, "<class doc>", "exec")
        for needed in ("import socket", "import time", "from tamber_client import Client",
                       "6667", 'Client("mynick")', "handle_connected()", "poll_transmit()",
                       "sock.recv(4096)", "handle_bytes", "tick(", "poll_events()",
                       '"registered"', '"hello"'):
            self.assertIn(needed, example)

    def test_method_table_order(self):
        names = [name for name in vars(Client) if not name.startswith("__")]
        self.assertEqual(names, [name for name, _ in METHODS])

    def test_method_signatures(self):
        for name, signature in METHODS:
            with self.subTest(name):
                self.assertEqual(vars(Client)[name].__text_signature__, signature)

    def test_method_docs(self):
        for name, _ in METHODS:
            with self.subTest(name):
                doc = getattr(Client, name).__doc__
                self.assertTrue(doc)
                self.assertNotIn("\n--\n", doc)
                if name in EXACT_DOCS:
                    self.assertEqual(doc, EXACT_DOCS[name])

    def test_examples_in_method_docs_compile(self):
        for name in ("join", "send_message", "poll_events"):
            with self.subTest(name):
                doc = getattr(Client, name).__doc__
                example = doc.split("```python\n", 1)[1].split("```", 1)[0]
                compile(example, name, "exec")
        events = Client.poll_events.__doc__.split("```python\n", 1)[1].split("```", 1)[0]
        self.assertEqual(len(events.splitlines()), 7)

    def test_bound_signatures(self):
        client = Client("mynick")
        self.assertEqual(str(inspect.signature(client.join)), "(channel, key=None)")
        self.assertEqual(str(inspect.signature(client.fetch_history)),
                         "(target, before_msgid=None, limit=50)")
        self.assertEqual(str(inspect.signature(Client.from_config)), "(config)")

    def test_from_config_is_a_class_method(self):
        self.assertIs(Client.from_config.__self__, Client)


if __name__ == "__main__":
    unittest.main()
