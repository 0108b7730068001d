// The methods that carry the host's side of the loop: transport up and down, received bytes,
// the clock, the next deadline, outbound chunks, events, the model and commands given as JSON.
// The engine work runs with the interpreter lock released; Python objects are made after.
#include "python/client.hpp"
#include "python/json_bridge.hpp"
#include "python/methods.hpp"
#include "python/readers.hpp"

#include <string>
#include <utility>

namespace tamber::python {

namespace {

// The output text of the JSON writers starts with room for this much and grows as needed.
constexpr std::size_t kInitialJsonCapacity = 128;

constexpr const char* kData[] = {"data"};
constexpr const char* kTickParameters[] = {"monotonic_ms", "unix_ms"};
constexpr const char* kCommand[] = {"command"};

}  // namespace

PyObject* handle_connected(PyObject* self, PyObject*) {
    return call_without_arguments(self, Borrow::Mode::exclusive, [](ClientObject& client) {
        without_gil([&] { client.engine.handle_connected(); });
        Py_RETURN_NONE;
    });
}

PyObject* handle_disconnected(PyObject* self, PyObject*) {
    return call_without_arguments(self, Borrow::Mode::exclusive, [](ClientObject& client) {
        without_gil([&] { client.engine.handle_disconnected(); });
        Py_RETURN_NONE;
    });
}

PyObject* handle_bytes(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"handle_bytes", kData, 1};
    return call_with_arguments(self, args, kwargs, d, Borrow::Mode::exclusive,
                               [](ClientObject& client, Arguments& arguments) -> PyObject* {
                                   std::string data = arguments.bytes_like(0);
                                   if (!arguments.ok()) return nullptr;
                                   without_gil([&] { client.engine.handle_bytes(data); });
                                   Py_RETURN_NONE;
                               });
}

PyObject* tick(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"tick", kTickParameters, 2};
    return call_with_arguments(self, args, kwargs, d, Borrow::Mode::exclusive,
                               [](ClientObject& client, Arguments& arguments) -> PyObject* {
                                   std::uint64_t monotonic_ms = arguments.u64(0);
                                   std::uint64_t unix_ms = arguments.u64(1);
                                   if (!arguments.ok()) return nullptr;
                                   without_gil([&] { client.engine.tick(monotonic_ms, unix_ms); });
                                   Py_RETURN_NONE;
                               });
}

PyObject* poll_timeout(PyObject* self, PyObject*) {
    return call_without_arguments(self, Borrow::Mode::shared, [](ClientObject& client) {
        std::optional<std::uint64_t> deadline = client.engine.poll_timeout();
        if (!deadline) Py_RETURN_NONE;
        return PyLong_FromUnsignedLongLong(*deadline);
    });
}

PyObject* command(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr ParameterDescription d{"command", kCommand, 1};
    return call_with_arguments(self, args, kwargs, d, Borrow::Mode::exclusive,
                               [](ClientObject& client, Arguments& arguments) -> PyObject* {
                                   std::optional<std::string> text =
                                       json_text_of(arguments.given(0));
                                   if (!text) return nullptr;
                                   auto command = read_command(*text);
                                   if (!command)
                                       return raise_invalid("invalid command", command.error());
                                   without_gil([&] { client.engine.execute(std::move(*command)); });
                                   Py_RETURN_NONE;
                               });
}

// The front chunk leaves the queue only once its `bytes` object exists, so a failure to make
// the object loses nothing.
PyObject* poll_transmit(PyObject* self, PyObject*) {
    return call_without_arguments(self, Borrow::Mode::exclusive, [](ClientObject& client) {
        auto& transmit = client.engine.transmit;
        if (transmit.empty()) Py_RETURN_NONE;
        const std::string& chunk = transmit.front();
        PyObject* bytes =
            PyBytes_FromStringAndSize(chunk.data(), static_cast<Py_ssize_t>(chunk.size()));
        if (bytes) transmit.pop_front();
        return bytes;
    });
}

// The events are written without the interpreter lock and leave the queue only once
// `json.loads` has turned the text into Python objects, so a failing import or `loads` leaves
// them queued for the next call. The exclusive borrow keeps the queue unchanged meanwhile.
PyObject* poll_events(PyObject* self, PyObject*) {
    return call_without_arguments(self, Borrow::Mode::exclusive, [](ClientObject& client) {
        auto& events = client.engine.events;
        std::string text;
        const std::size_t written = without_gil([&] {
            text.reserve(kInitialJsonCapacity);
            text += '[';
            for (std::size_t i = 0; i < events.size(); ++i) {
                if (i > 0) text += ',';
                write_event(events[i], text);
            }
            text += ']';
            return events.size();
        });
        PyObject* list = json_loads(text);
        if (list) events.erase(events.begin(), events.begin() + static_cast<long>(written));
        return list;
    });
}

PyObject* model(PyObject* self, PyObject*) {
    return call_without_arguments(self, Borrow::Mode::shared, [](ClientObject& client) {
        std::string text;
        without_gil([&] {
            text.reserve(kInitialJsonCapacity);
            write_model(client.engine.model, text);
        });
        return json_loads(text);
    });
}

}  // namespace tamber::python
