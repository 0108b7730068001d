// The typed command methods: one per variant of the engine's `Command`, each converting its
// arguments in parameter order, building exactly one `Command` and handing it to
// `Engine::execute` with the interpreter lock held.
#include "python/client.hpp"
#include "python/json_bridge.hpp"
#include "python/methods.hpp"
#include "python/quoted.hpp"
#include "python/readers.hpp"

#include <optional>
#include <string>
#include <utility>

namespace tamber::python {

namespace {

namespace command = engine::command;
using engine::Command;
using Build = std::optional<Command> (*)(Arguments&);

// This limit is used only when `limit` is left out altogether; `given(2)` tests whether a slot was
// filled, so an explicit None still reaches `u16` and fails there with a TypeError.
constexpr std::uint16_t kDefaultHistoryLimit = 50;

// The command built from `variant`, when every conversion that went into it succeeded.
template <class Variant>
std::optional<Command> built(const Arguments& arguments, Variant&& variant) {
    // Every conversion in the caller's braced initialiser has run before this check, so one test
    // covers them all. On failure the exception is already set, and the record with its
    // placeholder values is dropped.
    if (!arguments.ok()) return std::nullopt;
    return Command(std::forward<Variant>(variant));
}

// An empty optional means a conversion failed and the exception is set, so null goes back to the
// interpreter and the engine is never touched. Otherwise the command is moved into the engine and
// the method returns None.
PyObject* execute(ClientObject& client, std::optional<Command> command) {
    if (!command) return nullptr;
    client.engine.execute(std::move(*command));
    Py_RETURN_NONE;
}

// This is the common path of every method with arguments. It matches the arguments, takes the
// borrow flag exclusively so that no other call reaches the engine meanwhile, then lets `build`
// convert them. `Build` is a plain function pointer, so the lambdas passed here must capture
// nothing.
PyObject* run(PyObject* self, PyObject* args, PyObject* kwargs,
              const ParameterDescription& description, Build build) {
    return call_with_arguments(self, args, kwargs, description, Borrow::Mode::exclusive,
                               [&](ClientObject& client, Arguments& arguments) {
                                   return execute(client, build(arguments));
                               });
}

// "active", "paused" or "done", byte for byte; any other text is a ValueError without a note.
engine::TypingState typing_state(Arguments& arguments, std::size_t i) {
    // The text is read through the usual conversion, so a wrong type gets the wrong-type error and
    // its note. After any failure the returned state is only a placeholder, because `built`
    // discards the record.
    std::string text = arguments.text(i);
    if (!arguments.ok()) return engine::TypingState::active;
    if (text == "active") return engine::TypingState::active;
    if (text == "paused") return engine::TypingState::paused;
    if (text == "done") return engine::TypingState::done;
    // This is raised directly rather than through `argument_error`, which is why it carries no
    // note. `fail()` must follow, or `built` would see `ok()` and run the command with the
    // placeholder state.
    raise_text(PyExc_ValueError,
               "invalid typing state: " + quoted_form(text) + ", expected active, paused or done");
    arguments.fail();
    return engine::TypingState::active;
}

// A voice frame given as JSON text or as an object for `json.dumps`, read as a `Signal`.
engine::Signal voice_signal(Arguments& arguments, std::size_t i) {
    // Once an earlier argument has failed, no JSON work is done, so the first exception stays the
    // one reported.
    if (!arguments.ok()) return {};
    // A null result ends the conversion the same way as the others. `fail()` is still needed
    // because this step runs outside the `Arguments` conversions, which track failures only for
    // themselves.
    std::optional<std::string> text = json_text_of(arguments.given(i));
    if (!text) {
        arguments.fail();
        return {};
    }
    auto signal = read_signal(*text);
    if (!signal) {
        // The reader's error is turned into the raised exception under the label "invalid voice
        // signal", and the arguments are marked failed for the same reason as above.
        raise_invalid("invalid voice signal", signal.error());
        arguments.fail();
        return {};
    }
    // The decoded frame is moved out rather than copied into the command.
    return std::move(*signal);
}

// Parameter lists. Every parameter may be given by position or by keyword.
constexpr const char* kChannelKey[] = {"channel", "key"};
constexpr const char* kChannelReason[] = {"channel", "reason"};
constexpr const char* kTargetText[] = {"target", "text"};
constexpr const char* kNick[] = {"nick"};
constexpr const char* kChannelTopic[] = {"channel", "topic"};
constexpr const char* kMessage[] = {"message"};
constexpr const char* kTargetState[] = {"target", "state"};
constexpr const char* kReaction[] = {"target", "msgid", "emoji"};
constexpr const char* kRedaction[] = {"target", "msgid", "reason"};
constexpr const char* kTargetAt[] = {"target", "at_ms"};
constexpr const char* kHistory[] = {"target", "before_msgid", "limit"};
constexpr const char* kKeyValue[] = {"key", "value"};
constexpr const char* kKeys[] = {"keys"};
constexpr const char* kRename[] = {"channel", "new_name", "reason"};
constexpr const char* kInvite[] = {"channel", "description"};
constexpr const char* kShareId[] = {"share_id"};
constexpr const char* kCode[] = {"code"};
constexpr const char* kService[] = {"service"};
constexpr const char* kNicks[] = {"nicks"};
constexpr const char* kChannelSignal[] = {"channel", "signal"};
constexpr const char* kReason[] = {"reason"};
constexpr const char* kLine[] = {"line"};

}  // namespace

PyObject* join(PyObject* self, PyObject* args, PyObject* kwargs) {
    // In each description the number counts the leading required parameters. Each method reads
    // those with `text` and the rest with `optional_text` or a default. Here `channel` is
    // required, and a key of None reads as no key.
    static constexpr ParameterDescription d{"join", kChannelKey, 1};
    return run(self, args, kwargs, d, [](Arguments& a) {
        return built(a, command::Join{a.text(0), a.optional_text(1)});
    });
}

// The reason may be omitted or None, and either way it reaches `Part` as an empty optional.
PyObject* part(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"part", kChannelReason, 1};
    return run(self, args, kwargs, d, [](Arguments& a) {
        return built(a, command::Part{a.text(0), a.optional_text(1)});
    });
}

// Both `target` and `text` are required; `text` must be a `str` and is passed on as its UTF-8
// bytes.
PyObject* send_message(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"send_message", kTargetText, 2};
    return run(self, args, kwargs, d, [](Arguments& a) {
        return built(a, command::SendMessage{a.text(0), a.text(1)});
    });
}

PyObject* send_notice(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"send_notice", kTargetText, 2};
    return run(self, args, kwargs, d, [](Arguments& a) {
        return built(a, command::SendNotice{a.text(0), a.text(1)});
    });
}

// `send_message`, `send_notice` and this method share one parameter list and differ only in the
// command variant built.
PyObject* send_action(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"send_action", kTargetText, 2};
    return run(self, args, kwargs, d, [](Arguments& a) {
        return built(a, command::SendAction{a.text(0), a.text(1)});
    });
}

PyObject* set_nick(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"set_nick", kNick, 1};
    return run(self, args, kwargs, d,
               [](Arguments& a) { return built(a, command::SetNick{a.text(0)}); });
}

// An omitted or None topic gives an empty optional, while "" is passed on as an empty text, so the
// two reach the engine differently.
PyObject* set_topic(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"set_topic", kChannelTopic, 1};
    return run(self, args, kwargs, d, [](Arguments& a) {
        return built(a, command::SetTopic{a.text(0), a.optional_text(1)});
    });
}

// Nothing is required, so `set_away()` sends `SetAway` with no message.
PyObject* set_away(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"set_away", kMessage, 0};
    return run(self, args, kwargs, d,
               [](Arguments& a) { return built(a, command::SetAway{a.optional_text(0)}); });
}

// `state` is converted after `target`. If `target` failed, `typing_state` reads nothing further
// and returns its placeholder.
PyObject* set_typing(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"set_typing", kTargetState, 2};
    return run(self, args, kwargs, d, [](Arguments& a) {
        return built(a, command::SetTyping{a.text(0), typing_state(a, 1)});
    });
}

// All three parameters are required texts; `remove_reaction` uses the same list.
PyObject* add_reaction(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"add_reaction", kReaction, 3};
    return run(self, args, kwargs, d, [](Arguments& a) {
        return built(a, command::AddReaction{a.text(0), a.text(1), a.text(2)});
    });
}

PyObject* remove_reaction(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"remove_reaction", kReaction, 3};
    return run(self, args, kwargs, d, [](Arguments& a) {
        return built(a, command::RemoveReaction{a.text(0), a.text(1), a.text(2)});
    });
}

// `target` and `msgid` are required, while `reason` may be omitted or None.
PyObject* redact_message(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"redact_message", kRedaction, 2};
    return run(self, args, kwargs, d, [](Arguments& a) {
        return built(a, command::RedactMessage{a.text(0), a.text(1), a.optional_text(2)});
    });
}

// `at_ms` goes through `extract_u64`, so True reads as 1, and a negative value raises
// OverflowError from the interpreter.
PyObject* mark_read(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"mark_read", kTargetAt, 2};
    return run(self, args, kwargs, d, [](Arguments& a) {
        return built(a, command::MarkRead{a.text(0), a.u64(1)});
    });
}

// `limit` must lie in 0 .. 65535: 70000 raises OverflowError with the fixed out-of-range message,
// and leaving it out sends 50.
PyObject* fetch_history(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"fetch_history", kHistory, 1};
    return run(self, args, kwargs, d, [](Arguments& a) {
        return built(a, command::FetchHistory{a.text(0), a.optional_text(1),
                                              a.given(2) ? a.u16(2) : kDefaultHistoryLimit});
    });
}

// A value that is omitted or None gives an empty optional, while "" is kept as an empty text.
PyObject* set_metadata(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"set_metadata", kKeyValue, 1};
    return run(self, args, kwargs, d, [](Arguments& a) {
        return built(a, command::SetMetadata{a.text(0), a.optional_text(1)});
    });
}

// `keys` must be a non-`str` sequence of `str`. ["a", "b"] gives two keys, and "ab" on its own is
// refused with a TypeError.
PyObject* subscribe_metadata(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"subscribe_metadata", kKeys, 1};
    return run(self, args, kwargs, d,
               [](Arguments& a) { return built(a, command::SubscribeMetadata{a.text_list(0)}); });
}

PyObject* whois(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"whois", kNick, 1};
    return run(self, args, kwargs, d,
               [](Arguments& a) { return built(a, command::Whois{a.text(0)}); });
}

PyObject* rename_channel(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"rename_channel", kRename, 2};
    return run(self, args, kwargs, d, [](Arguments& a) {
        return built(a, command::RenameChannel{a.text(0), a.text(1), a.optional_text(2)});
    });
}

PyObject* create_invite_link(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"create_invite_link", kInvite, 0};
    return run(self, args, kwargs, d, [](Arguments& a) {
        return built(a, command::CreateInviteLink{a.optional_text(0), a.optional_text(1)});
    });
}

// This method takes no arguments, so it skips matching and `Arguments`. The command is built
// unconditionally, and `execute` returns None unless the guard catches a failure.
PyObject* list_invite_links(PyObject* self, PyObject*) {
    return call_without_arguments(self, Borrow::Mode::exclusive, [](ClientObject& client) {
        return execute(client, Command(command::ListInviteLinks{}));
    });
}

// `share_id` is required and passed on unchanged as text.
PyObject* delete_invite_link(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"delete_invite_link", kShareId, 1};
    return run(self, args, kwargs, d,
               [](Arguments& a) { return built(a, command::DeleteInviteLink{a.text(0)}); });
}

PyObject* redeem_invite_code(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"redeem_invite_code", kCode, 1};
    return run(self, args, kwargs, d,
               [](Arguments& a) { return built(a, command::RedeemInviteCode{a.text(0)}); });
}

PyObject* generate_token(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"generate_token", kService, 1};
    return run(self, args, kwargs, d,
               [](Arguments& a) { return built(a, command::GenerateToken{a.text(0)}); });
}

// `watch_nicks` and `unwatch_nicks` share the list `kNicks` and the same list-of-text conversion.
PyObject* watch_nicks(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"watch_nicks", kNicks, 1};
    return run(self, args, kwargs, d,
               [](Arguments& a) { return built(a, command::WatchNicks{a.text_list(0)}); });
}

PyObject* unwatch_nicks(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"unwatch_nicks", kNicks, 1};
    return run(self, args, kwargs, d,
               [](Arguments& a) { return built(a, command::UnwatchNicks{a.text_list(0)}); });
}

// The channel is read first, then the signal, either as JSON text or as an object passed to
// `json.dumps`.
PyObject* send_voice_signal(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"send_voice_signal", kChannelSignal, 2};
    return run(self, args, kwargs, d, [](Arguments& a) {
        return built(a, command::SendVoiceSignal{a.text(0), voice_signal(a, 1)});
    });
}

// With no required parameters, `quit()` sends `Quit` with no reason.
PyObject* quit(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"quit", kReason, 0};
    return run(self, args, kwargs, d,
               [](Arguments& a) { return built(a, command::Quit{a.optional_text(0)}); });
}

// The line is passed on as one text, with no other checks made in this layer.
PyObject* send_raw_line(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"send_raw_line", kLine, 1};
    return run(self, args, kwargs, d,
               [](Arguments& a) { return built(a, command::SendRawLine{a.text(0)}); });
}

}  // namespace tamber::python
