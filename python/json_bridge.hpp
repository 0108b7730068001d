// The bridge between Python objects and the JSON text that the host JSON readers and writers
// work on. It uses the interpreter's own `json` module, imported on every call (so a module
// replaced in sys.modules is the one used). Both operations run with the interpreter lock held
// and may run arbitrary Python code.
#pragma once

#include <Python.h>

#include "engine/registration.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tamber::python {

// The JSON text of `value`: a `str` is the text itself, unchanged and unchecked; anything else
// (a `str` that does not encode as UTF-8 included) is written by `json.dumps(value)`. Whatever
// the import or `json.dumps` raises propagates unchanged (empty result, exception set).
std::optional<std::string> json_text_of(PyObject* value);

// `json.loads(text)`: a new reference, or null with the exception of the import or of `loads`.
PyObject* json_loads(std::string_view text);

// Raises `ValueError` "<prefix>: <display>", for a reader's refusal ("invalid config", "invalid
// sasl", "invalid command", "invalid voice signal"). Always returns null.
PyObject* raise_invalid(std::string_view prefix, std::string_view display);

// Raises `ValueError` "invalid <field>: ..." for a configuration that could never register,
// naming the field by its parameter and key name ("nick", "username", "realname", "password",
// "alt_nicks"). Always returns null.
PyObject* raise_unregistrable(engine::RegistrationField field);

}  // namespace tamber::python
