// The method table of `Client`. Each doc string is in the interpreter's internal-doc layout:
// the text signature, a line "--", an empty line, then the prose, so that `inspect.signature`
// shows the parameters and `__doc__` the prose.
#include "python/methods.hpp"

#include "python/client.hpp"

namespace tamber::python {

namespace {

PyCFunction with_keywords(PyCFunctionWithKeywords function) {
    // `ml_meth` has type `PyCFunction`, and the interpreter chooses the calling convention from
    // the flags. A function stored through this cast is therefore called with its real
    // three-parameter signature only when `METH_KEYWORDS` is set. The hop through `void (*)()`
    // passes it through the generic function-pointer type.
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// With these flags the interpreter passes a positional tuple and a keyword dict that is null when
// no keywords were given. `match_arguments` handles both.
constexpr int kKeywords = METH_VARARGS | METH_KEYWORDS;

}  // namespace

// The table ends with an all-null entry that marks its end. `METH_NOARGS` entries receive null as
// their second argument. `from_config` carries `METH_CLASS`, so it receives the type, not an
// instance, as its first argument.
PyMethodDef client_methods[] = {
    {"from_config", with_keywords(from_config), kKeywords | METH_CLASS,
     "from_config(config)\n--\n\n"
     "Build an engine from a whole config at once, for a host that already holds one as a dict or\n"
     "as JSON text, rather than as separate arguments.\n"
     "\n"
     "`config` has the same shape as `tamber_client::Config`. Only `nick` is required."},
    {"handle_connected", handle_connected, METH_NOARGS,
     "handle_connected($self)\n--\n\n"
     "Tell the engine the transport is up. Queues the registration burst."},
    {"handle_disconnected", handle_disconnected, METH_NOARGS,
     "handle_disconnected($self)\n--\n\n"
     "Tell the engine its transport died. The model survives, so a reconnect can resume from it."},
    {"tick", with_keywords(tick), kKeywords,
     "tick(monotonic_ms, unix_ms)\n--\n\n"
     "Advance the clock. `monotonic_ms` drives every deadline; `unix_ms` only stamps a message\n"
     "the server did not stamp itself with `server-time`."},
    {"poll_timeout", poll_timeout, METH_NOARGS,
     "poll_timeout($self)\n--\n\n"
     "When `tick` next has something to do, as a monotonic instant in milliseconds, or `None`\n"
     "when nothing is scheduled. A host can set one timer for exactly that instant instead of\n"
     "polling on an interval."},
    {"command", with_keywords(command), kKeywords,
     "command(command)\n--\n\n"
     "Do something on this connection. `command` is JSON text with the same shape as\n"
     "`tamber_client::Command`."},
    {"join", with_keywords(join), kKeywords,
     "join($self, channel, key=None)\n--\n\n"
     "Join a channel.\n"
     "\n"
     "```python\n"
     "client.join(\"#tamber\")\n"
     "client.join(\"#staff\", key=\"opensesame\")\n"
     "```"},
    {"part", with_keywords(part), kKeywords,
     "part($self, channel, reason=None)\n--\n\n"
     "Leave a channel."},
    {"send_message", with_keywords(send_message), kKeywords,
     "send_message($self, target, text)\n--\n\n"
     "Say something to a channel or a person.\n"
     "\n"
     "```python\n"
     "client.send_message(\"#tamber\", \"hello, everyone\")\n"
     "client.send_message(\"alice\", \"hello, alice\")\n"
     "```"},
    {"send_notice", with_keywords(send_notice), kKeywords,
     "send_notice($self, target, text)\n--\n\n"
     "Send a notice, which by convention must never be auto-replied to."},
    {"send_action", with_keywords(send_action), kKeywords,
     "send_action($self, target, text)\n--\n\n"
     "Send a `CTCP ACTION`, the third-person form."},
    {"set_nick", with_keywords(set_nick), kKeywords,
     "set_nick($self, nick)\n--\n\n"
     "Change our nick."},
    {"set_topic", with_keywords(set_topic), kKeywords,
     "set_topic($self, channel, topic=None)\n--\n\n"
     "Set or clear a channel topic."},
    {"set_away", with_keywords(set_away), kKeywords,
     "set_away($self, message=None)\n--\n\n"
     "Mark ourselves away, or come back."},
    {"set_typing", with_keywords(set_typing), kKeywords,
     "set_typing($self, target, state)\n--\n\n"
     "Say that we are typing, so that others can show it. `state` is \"active\", \"paused\" or\n"
     "\"done\"."},
    {"add_reaction", with_keywords(add_reaction), kKeywords,
     "add_reaction($self, target, msgid, emoji)\n--\n\n"
     "React to a message with an emoji."},
    {"remove_reaction", with_keywords(remove_reaction), kKeywords,
     "remove_reaction($self, target, msgid, emoji)\n--\n\n"
     "Take a reaction back."},
    {"redact_message", with_keywords(redact_message), kKeywords,
     "redact_message($self, target, msgid, reason=None)\n--\n\n"
     "Ask the server to delete a message."},
    {"mark_read", with_keywords(mark_read), kKeywords,
     "mark_read($self, target, at_ms)\n--\n\n"
     "Tell the server how far we have read, in milliseconds since the Unix epoch."},
    {"fetch_history", with_keywords(fetch_history), kKeywords,
     "fetch_history($self, target, before_msgid=None, limit=50)\n--\n\n"
     "Ask for messages older than the ones we hold. Without `before_msgid` it asks for the most\n"
     "recent ones, which is what a fresh window wants."},
    {"set_metadata", with_keywords(set_metadata), kKeywords,
     "set_metadata($self, key, value=None)\n--\n\n"
     "Set one of our own metadata keys, or clear it."},
    {"subscribe_metadata", with_keywords(subscribe_metadata), kKeywords,
     "subscribe_metadata($self, keys)\n--\n\n"
     "Ask to be told when these metadata keys change on anyone we can see."},
    {"whois", with_keywords(whois), kKeywords,
     "whois($self, nick)\n--\n\n"
     "Ask the server everything it will say about someone. The record lands in the model under\n"
     "the folded nick and arrives as one `whois_received` change once the reply is complete."},
    {"rename_channel", with_keywords(rename_channel), kKeywords,
     "rename_channel($self, channel, new_name, reason=None)\n--\n\n"
     "Rename a channel, keeping everyone in it and everything said in it."},
    {"create_invite_link", with_keywords(create_invite_link), kKeywords,
     "create_invite_link($self, channel=None, description=None)\n--\n\n"
     "Make an invitation link to a channel, or to the network when no channel is named."},
    {"list_invite_links", list_invite_links, METH_NOARGS,
     "list_invite_links($self)\n--\n\n"
     "Ask for the invitation links we have made."},
    {"delete_invite_link", with_keywords(delete_invite_link), kKeywords,
     "delete_invite_link($self, share_id)\n--\n\n"
     "Withdraw an invitation link."},
    {"redeem_invite_code", with_keywords(redeem_invite_code), kKeywords,
     "redeem_invite_code($self, code)\n--\n\n"
     "Redeem an invitation code. Only before registering, which is the point of it."},
    {"generate_token", with_keywords(generate_token), kKeywords,
     "generate_token($self, service)\n--\n\n"
     "Mint a bearer token for one of the network's services, such as its file host."},
    {"watch_nicks", with_keywords(watch_nicks), kKeywords,
     "watch_nicks($self, nicks)\n--\n\n"
     "Watch these nicks, so the server says when they come and go."},
    {"unwatch_nicks", with_keywords(unwatch_nicks), kKeywords,
     "unwatch_nicks($self, nicks)\n--\n\n"
     "Stop watching these nicks."},
    {"send_voice_signal", with_keywords(send_voice_signal), kKeywords,
     "send_voice_signal($self, channel, signal)\n--\n\n"
     "Send a voice-signalling frame to a room. The host builds the frame: its content comes\n"
     "from a media stack that the engine knows nothing about."},
    {"quit", with_keywords(quit), kKeywords,
     "quit($self, reason=None)\n--\n\n"
     "Leave the network."},
    {"send_raw_line", with_keywords(send_raw_line), kKeywords,
     "send_raw_line($self, line)\n--\n\n"
     "Send a line we do not model. The escape hatch, so a host is never stuck waiting for us."},
    {"handle_bytes", with_keywords(handle_bytes), kKeywords,
     "handle_bytes(data)\n--\n\n"
     "Feed whatever the transport read. Partial lines are held until the rest arrives."},
    {"poll_transmit", poll_transmit, METH_NOARGS,
     "poll_transmit($self)\n--\n\n"
     "Bytes the host should write to the transport, or `None` when there are none.\n"
     "\n"
     "One chunk per call, unlike `poll_events`: a chunk is already the smallest unit a socket\n"
     "writes, so nothing is gained by batching chunks."},
    {"poll_events", poll_events, METH_NOARGS,
     "poll_events($self)\n--\n\n"
     "Every event the engine has queued since the last call, as a Python list.\n"
     "\n"
     "Draining a batch instead of one event per call is what keeps this binding cheap: a call\n"
     "across the GIL costs the same whether it carries one event or a hundred, so paying that\n"
     "cost once per drain rather than once per event is what actually saves work.\n"
     "\n"
     "An event's `type` names it, in `snake_case`, and the rest of the dict is that event's\n"
     "fields.\n"
     "\n"
     "```python\n"
     "for event in client.poll_events():\n"
     "    if event[\"type\"] == \"registered\":\n"
     "        print(\"registered as\", event[\"nick\"])\n"
     "    elif event[\"type\"] == \"model_changed\":\n"
     "        print(event[\"change\"])\n"
     "    elif event[\"type\"] == \"server_reply\":\n"
     "        print(event[\"severity\"], event[\"code\"], event[\"text\"])\n"
     "```"},
    {"model", model, METH_NOARGS,
     "model($self)\n--\n\n"
     "Everything the connection knows: channels, members, conversations and messages. For a host\n"
     "that only wants the model, not a diff of what changed.\n"
     "\n"
     "A call rather than a property, because it serialises the whole model, and an attribute\n"
     "would hide that cost from a caller reading two fields in a row."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace tamber::python
