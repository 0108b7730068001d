// The extension module `tamber_client`: its definition with multi-phase initialisation, the
// heap type `Client` built from a `PyType_Spec`, and the end of a `Client` object.
#include "python/client.hpp"
#include "python/convert.hpp"
#include "python/frame.hpp"

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace tamber::python {

namespace {

void dealloc_client(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    guarded_unraisable([&] { as_client(self)->engine.~Engine(); });
    auto free_object = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free_object(self);
    Py_DECREF(reinterpret_cast<PyObject*>(type));
}

PyTypeObject* create_client_type() {
    PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>(kClientDoc)},
        {Py_tp_base, &PyBaseObject_Type},
        {Py_tp_new, reinterpret_cast<void*>(client_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_client)},
        {Py_tp_methods, client_methods},
        {0, nullptr},
    };
    // Default flags only: no subclassing, no instance __dict__ or weak references, and no part
    // in the cyclic collector, since the object holds no reference to a Python object.
    PyType_Spec spec = {
        "tamber_client.Client",
        static_cast<int>(sizeof(ClientObject)),
        0,
        Py_TPFLAGS_DEFAULT,
        slots,
    };
    return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

// The Python error pending now, as text for a C++ failure.
std::string pending_error_text() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    Ref owned_type(type), owned_value(value), owned_traceback(traceback);
    std::string text;
    Ref shown(value ? PyObject_Str(value) : nullptr);
    Py_ssize_t size = 0;
    const char* bytes = shown ? PyUnicode_AsUTF8AndSize(shown.get(), &size) : nullptr;
    if (bytes) text.assign(bytes, static_cast<std::size_t>(size));
    PyErr_Clear();
    return text;
}

// The module's `__all__` (a new reference), created as an empty list when it is missing.
Ref module_all(PyObject* module) {
    Ref all(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return Ref();
        PyErr_Clear();
        all = Ref(PyList_New(0));
        if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return Ref();
        return all;
    }
    if (!PyList_Check(all.get())) {
        raise_not_an_instance(all.get(), reinterpret_cast<PyObject*>(&PyList_Type));
        return Ref();
    }
    return all;
}

int module_exec(PyObject* module) {
    return guarded(-1, [&] {
        if (!module) return -1;
        if (!PyModule_Check(module)) {
            raise_not_an_instance(module, reinterpret_cast<PyObject*>(&PyModule_Type));
            return -1;
        }
        PyTypeObject* type = client_type_object();
        if (!type) return -1;
        Ref all = module_all(module);
        if (!all) return -1;
        Ref name(PyUnicode_FromString("Client"));
        if (!name || PyList_Append(all.get(), name.get()) < 0) {
            throw std::runtime_error("could not append __name__ to __all__: " +
                                     pending_error_text());
        }
        if (PyObject_SetAttrString(module, "Client", reinterpret_cast<PyObject*>(type)) < 0) {
            return -1;
        }
        return 0;
    });
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "tamber_client",
    "The extension module Python imports as `tamber_client`.",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyTypeObject* client_type_object() {
    static PyTypeObject* type = nullptr;  // lives for the rest of the process
    if (!type) type = create_client_type();
    return type;
}

PyObject* make_client(PyTypeObject* type, engine::Engine&& engine) {
    auto base_new = reinterpret_cast<newfunc>(PyType_GetSlot(&PyBaseObject_Type, Py_tp_new));
    Ref no_arguments(PyTuple_New(0));
    if (!no_arguments) return nullptr;
    PyObject* self = base_new(type, no_arguments.get(), nullptr);
    if (!self) return nullptr;
    ClientObject* client = as_client(self);
    try {
        new (&client->engine) engine::Engine(std::move(engine));
    } catch (...) {
        // The engine was never placed: free the bare memory without running dealloc.
        auto free_object = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
        free_object(self);
        Py_DECREF(reinterpret_cast<PyObject*>(type));
        throw;
    }
    new (&client->borrow_flag) std::atomic<std::int64_t>(0);
    return self;
}

}  // namespace tamber::python

PyMODINIT_FUNC PyInit_tamber_client() {
    return PyModuleDef_Init(&tamber::python::module_definition);
}
