// Construction of `Client` objects: the constructor with separate arguments and the class
// method `from_config` with a whole configuration. Both build one `Config`, make an engine
// from it and place that engine inline in a new object with a free borrow flag.
#include "python/client.hpp"
#include "python/json_bridge.hpp"
#include "python/methods.hpp"
#include "python/readers.hpp"

#include <stdexcept>
#include <string>
#include <utility>

namespace tamber::python {

// The first line, then "--", then a blank line follow the interpreter's text-signature layout,
// which lets `inspect` read the parameters from the doc string.
const char* const kClientDoc =
    "Client(nick, *, username=None, realname=None, password=None, sasl=None, retention=None, "
    "alt_nicks=None)\n"
    "--\n"
    "\n"
    "One connection, wrapped for Python.\n"
    "\n"
    "No method lets a failure escape as a crash: a bad argument, bad JSON or an internal fault\n"
    "each becomes a Python exception with a message, since unwinding would abort the interpreter.\n"
    "\n"
    "```python\n"
    "import socket\n"
    "import time\n"
    "from tamber_client import Client\n"
    "\n"
    "sock = socket.create_connection((\"irc.example.net\", 6667))\n"
    "start = time.monotonic()\n"
    "client = Client(\"mynick\")\n"
    "client.handle_connected()\n"
    "while True:\n"
    "    while (chunk := client.poll_transmit()) is not None:\n"
    "        sock.sendall(chunk)\n"
    "    client.handle_bytes(sock.recv(4096))\n"
    "    client.tick(int((time.monotonic() - start) * 1000), int(time.time() * 1000))\n"
    "    for event in client.poll_events():\n"
    "        if event[\"type\"] == \"registered\":\n"
    "            client.join(\"#example\")\n"
    "            client.send_message(\"#example\", \"hello\")\n"
    "```";

namespace {

constexpr const char* kNick[] = {"nick"};
constexpr KeywordOnlyParameter kConstructorOptions[] = {
    {"username", false}, {"realname", false},  {"password", false},
    {"sasl", false},     {"retention", false}, {"alt_nicks", false},
};
// The enumerators index the matched slots: `nick` is position 0, and the keyword-only options
// follow in the order of `kConstructorOptions`. Reordering one without the other reads the wrong
// argument.
enum Slot : std::size_t { nick, username, realname, password, sasl, retention, alt_nicks };

constexpr const char* kConfig[] = {"config"};

}  // namespace

PyObject* client_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"__new__", kNick, 1, kConstructorOptions};
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        std::array<PyObject*, kMaxParameters> storage{};
        std::span<PyObject*> slots(storage.data(), d.size());
        if (!match_arguments(d, args, kwargs, slots)) return nullptr;
        Arguments a(d, slots);

        engine::Config config;
        config.nick = a.text(nick);
        std::optional<std::string> given_username = a.optional_text(username);
        std::optional<std::string> given_realname = a.optional_text(realname);
        config.password = a.optional_text(password);
        // These are assigned only when given as a value, so None or an absent argument keeps the
        // `Config` defaults.
        if (a.given_value(retention)) config.retention = a.u64(retention);
        if (a.given_value(alt_nicks)) config.alt_nicks = a.text_list(alt_nicks);
        // One check covers all the conversions above. The first one that failed has set the
        // exception with its parameter note, and the later ones were skipped.
        if (!a.ok()) return nullptr;
        // An absent username or realname is left empty: the engine registers it as the nick.
        if (given_username) config.username = std::move(*given_username);
        if (given_realname) config.realname = std::move(*given_realname);

        // `sasl` is read only after the check above, so a bad `nick` is reported before any JSON
        // problem in `sasl`.
        if (a.given_value(sasl)) {
            std::optional<std::string> text = json_text_of(a.given(sasl));
            if (!text) return nullptr;
            auto credentials = read_credentials(*text);
            if (!credentials) return raise_invalid("invalid sasl", credentials.error());
            config.sasl = std::move(*credentials);
        }
        // A config the engine cannot register with is refused, naming the field, before any engine
        // is created.
        if (auto field = engine::unregistrable_field(config)) return raise_unregistrable(*field);
        return make_client(type, engine::Engine::create(std::move(config)));
    });
}

// The first parameter is ignored, and the object is always made with `client_type_object()`.
PyObject* from_config(PyObject*, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"from_config", kConfig, 1};
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        std::array<PyObject*, kMaxParameters> storage{};
        std::span<PyObject*> slots(storage.data(), d.size());
        if (!match_arguments(d, args, kwargs, slots)) return nullptr;

        // The one required parameter is read straight from its slot as JSON text or an object, so
        // no `Arguments` is needed.
        std::optional<std::string> text = json_text_of(slots[0]);
        if (!text) return nullptr;
        auto config = read_config(*text);
        if (!config) return raise_invalid("invalid config", config.error());
        if (auto field = engine::unregistrable_field(*config)) return raise_unregistrable(*field);
        engine::Engine engine = engine::Engine::create(std::move(*config));

        // The type is looked up only after the engine is built. If it is null, the pending
        // exception is reported as unraisable and a C++ exception is thrown for `guarded` to
        // handle.
        PyTypeObject* type = client_type_object();
        if (!type) {
            PyErr_WriteUnraisable(nullptr);
            throw std::runtime_error("could not get the type object of Client");
        }
        return make_client(type, std::move(engine));
    });
}

}  // namespace tamber::python
