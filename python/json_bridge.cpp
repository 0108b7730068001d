/*
 * Implements the JSON bridge by calling the `json` module's `dumps` and `loads` through the C API,
 * and builds the `ValueError` messages for refused input. Each call imports the module and fetches
 * the function anew. The `Ref` holders drop those references on every return path.
 */
#include "python/json_bridge.hpp"

#include "python/convert.hpp"
#include "python/frame.hpp"

#include <array>
#include <string>

namespace tamber::python {

namespace {

// The attribute `name` of the `json` module, looked up afresh on every call.
Ref json_function(const char* name) {
    Ref module_name(PyUnicode_FromString("json"));
    if (!module_name) return Ref();
    Ref module(PyImport_Import(module_name.get()));
    if (!module) return Ref();
    return Ref(PyObject_GetAttrString(module.get(), name));
}

}  // namespace

std::optional<std::string> json_text_of(PyObject* value) {
    if (PyUnicode_Check(value)) {
        Py_ssize_t size = 0;
        const char* bytes = PyUnicode_AsUTF8AndSize(value, &size);
        if (bytes) return std::string(bytes, static_cast<std::size_t>(size));
        PyErr_Clear();  // a lone surrogate: json.dumps escapes it instead
    }
    Ref dumps = json_function("dumps");
    if (!dumps) return std::nullopt;
    Ref text(PyObject_CallFunctionObjArgs(dumps.get(), value, nullptr));
    if (!text) return std::nullopt;
    return extract_text(text.get());
}

PyObject* json_loads(std::string_view text) {
    Ref loads = json_function("loads");
    if (!loads) return nullptr;
    Ref argument(text_to_str(text));
    if (!argument) return nullptr;
    // The result is a new reference owned by the caller. The function and the argument `str` are
    // released when this returns.
    return PyObject_CallFunctionObjArgs(loads.get(), argument.get(), nullptr);
}

PyObject* raise_invalid(std::string_view prefix, std::string_view display) {
    std::string message;
    // The reserve is exact: the prefix, ": " and the display, e.g. "invalid command: " followed by
    // the reader's text.
    message.reserve(prefix.size() + 2 + display.size());
    message.append(prefix).append(": ").append(display);
    return raise_text(PyExc_ValueError, message);
}

PyObject* raise_unregistrable(engine::RegistrationField field) {
    // The array is indexed by the field's underlying value, so that value must be below 5 and the
    // names must follow the enumerators' order.
    static constexpr std::array<std::string_view, 5> kNames{"nick", "username", "realname",
                                                            "password", "alt_nicks"};
    std::string message = "invalid ";
    message.append(kNames[static_cast<std::size_t>(field)])
        .append(": the server could never receive its registration line");
    return raise_text(PyExc_ValueError, message);
}

}  // namespace tamber::python
