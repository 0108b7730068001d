// The Python object of the class `Client`: one connection engine held inline, followed by the
// borrow flag that keeps two calls from using it at once (see `Borrow` in frame.hpp). The
// object holds no reference to any Python object; everything it owns is engine state.
#pragma once

#include <Python.h>

#include "engine/engine.hpp"
#include "python/convert.hpp"
#include "python/frame.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

namespace tamber::python {

struct ClientObject {
    PyObject_HEAD engine::Engine engine;
    std::atomic<std::int64_t> borrow_flag;
};

inline ClientObject* as_client(PyObject* self) {
    return reinterpret_cast<ClientObject*>(self);
}

// The frame of a method with arguments: the failure guard, matching of the arguments, then the
// borrow flag in `mode`; `work(client, arguments)` converts the arguments and does the method's
// work. The flag is released on every path out.
template <class Work>
PyObject* call_with_arguments(PyObject* self, PyObject* args, PyObject* kwargs,
                              const ParameterDescription& description, Borrow::Mode mode,
                              Work&& work) {
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        std::array<PyObject*, kMaxParameters> storage{};
        std::span<PyObject*> slots(storage.data(), description.size());
        if (!match_arguments(description, args, kwargs, slots)) return nullptr;
        ClientObject* client = as_client(self);
        Borrow borrow(client->borrow_flag, mode);
        if (!borrow.held()) return nullptr;
        Arguments arguments(description, slots);
        return work(*client, arguments);
    });
}

// The frame of a method without arguments: the failure guard and the borrow flag in `mode`.
template <class Work>
PyObject* call_without_arguments(PyObject* self, Borrow::Mode mode, Work&& work) {
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        ClientObject* client = as_client(self);
        Borrow borrow(client->borrow_flag, mode);
        if (!borrow.held()) return nullptr;
        return work(*client);
    });
}

// The type object of `Client`, created on the first call in the process and the same object on
// every later call. A borrowed reference, or null with an exception set.
PyTypeObject* client_type_object();

// Allocates a `Client` of `type` through the base type's new function and moves `engine` into
// it with a free borrow flag. A new reference, or null with the interpreter's exception (the
// engine is dropped then).
PyObject* make_client(PyTypeObject* type, engine::Engine&& engine);

// The methods, in the order of the type's method table (methods.cpp).
extern PyMethodDef client_methods[];

// The class doc string and the new slot (construct.cpp).
extern const char* const kClientDoc;
PyObject* client_new(PyTypeObject* type, PyObject* args, PyObject* kwargs);

}  // namespace tamber::python
