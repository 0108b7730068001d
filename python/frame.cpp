/*
 * Implements the calling frame that the `Client` entry points share. It makes `str` objects from
 * engine text and raises them, creates the `InternalFault` class on first use and turns a caught
 * C++ failure into it, and matches a call's tuple and dict to a `ParameterDescription` with the
 * interpreter's `TypeError` wording. It also implements the borrow flag. `match_arguments` only
 * places borrowed objects in slots, and the caller converts them afterwards. A `Borrow` whose take
 * failed gives nothing back in its destructor, so only a held borrow ever changes the flag on
 * release.
 */
#include "python/frame.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace tamber::python {

PyObject* text_to_str(std::string_view text) {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

PyObject* raise_text(PyObject* type, std::string_view message) {
    // If `text_to_str` itself fails, its exception stays set instead of `type`, so the caller
    // still returns null with some exception pending.
    Ref text(text_to_str(message));
    if (text) PyErr_SetObject(type, text.get());
    return nullptr;
}

// ---- InternalFault

namespace {

// `PyErr_NewExceptionWithDoc` makes this text the class's `__doc__`.
constexpr const char* kInternalFaultDoc =
    "Raised when the engine's own code failed inside a call from Python.\n"
    "\n"
    "Like SystemExit it derives from BaseException, not Exception, so that an ordinary\n"
    "`except Exception` does not swallow it: it usually propagates to the top and ends the\n"
    "interpreter, since the connection it came from can no longer be trusted.";

constexpr std::string_view kFaultWithoutMessage = "internal failure without a message";

}  // namespace

PyObject* internal_fault_type() {
    // The one reference returned at creation is kept here and never released. When creation fails
    // the pointer stays null, so a later call tries again.
    static PyObject* type = nullptr;  // lives for the rest of the process
    if (!type) {
        // The dotted name gives the class the module `tamber_client` and the name `InternalFault`.
        type = PyErr_NewExceptionWithDoc("tamber_client.InternalFault", kInternalFaultDoc,
                                         PyExc_BaseException, nullptr);
    }
    return type;
}

void raise_internal_fault(const std::exception_ptr& failure) noexcept {
    std::string message;
    try {
        // Rethrowing is the only way to read what an `exception_ptr` holds. A thrown object that
        // is not a `std::exception` lands in `catch (...)` and leaves the message empty.
        std::rethrow_exception(failure);
    } catch (const std::exception& caught) {
        message = caught.what();
    } catch (...) {
    }
    // An empty `what()` and a non-standard exception both end up with the same fixed message.
    if (message.empty()) message = kFaultWithoutMessage;
    PyObject* type = internal_fault_type();
    // `Py_FatalError` aborts the process, so this is reached only when the class could not be
    // made.
    if (!type) Py_FatalError("tamber_client: cannot create InternalFault");
    raise_text(type, message);
    // `raise_text` returns null even when it could not set anything, so this check keeps an entry
    // point from returning null with no exception pending.
    if (!PyErr_Occurred()) Py_FatalError("tamber_client: cannot raise InternalFault");
}

// ---- matching arguments

namespace {

// Gives the prefix of every `TypeError`, e.g. "Client.tick()" for `d.method` "tick".
struct FullName {
    std::string text;
    explicit FullName(const ParameterDescription& d)
        : text(std::string("Client.") + d.method + "()") {}
    const char* c_str() const { return text.c_str(); }
};

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'
std::string name_list(const std::vector<const char*>& names) {
    std::string out;
    // One name gets no separator, and an empty list gives an empty string.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            if (names.size() == 2) {
                out += " and ";
            } else {
                out += i + 1 == names.size() ? ", and " : ", ";
            }
        }
        out += '\'';
        out += names[i];
        out += '\'';
    }
    return out;
}

bool raise_missing(const FullName& name, const std::vector<const char*>& missing,
                   const char* kind) {
    // Example: `tick()` with no arguments gives "Client.tick() missing 2 required positional
    // arguments: 'monotonic_ms' and 'unix_ms'". Returning false lets callers return this directly.
    std::string message = name.text + " missing " + std::to_string(missing.size()) + " required " +
                          kind + (missing.size() == 1 ? " argument: " : " arguments: ") +
                          name_list(missing);
    raise_text(PyExc_TypeError, message);
    return false;
}

bool raise_surplus(const FullName& name, const ParameterDescription& d, Py_ssize_t given) {
    const char* verb = given == 1 ? "was" : "were";
    // Every positional required gives one count, otherwise a range. E.g. `tick(1, 2, 3)` gives
    // "Client.tick() takes 2 positional arguments but 3 were given", where `given` counts only the
    // tuple.
    if (d.required_positional == d.positional.size()) {
        PyErr_Format(PyExc_TypeError, "%s takes %zu positional arguments but %zd %s given",
                     name.c_str(), d.positional.size(), given, verb);
    } else {
        PyErr_Format(PyExc_TypeError,
                     "%s takes from %zu to %zu positional arguments but %zd %s given", name.c_str(),
                     d.required_positional, d.positional.size(), given, verb);
    }
    return false;
}

bool key_is(PyObject* key, const char* name) {
    // A non-`str` key never matches, so it falls through to the unexpected-keyword error, which
    // prints it with `%R`.
    if (!PyUnicode_Check(key)) return false;
    int compared = PyUnicode_CompareWithASCIIString(key, name);
    return compared == 0;
}

}  // namespace

bool match_arguments(const ParameterDescription& d, PyObject* args, PyObject* kwargs,
                     std::span<PyObject*> slots) {
    const FullName name(d);
    // Null marks "not given" from here on. `slots` must have at least `d.size()` entries, because
    // keyword matches index up to `d.size() - 1`.
    for (PyObject*& slot : slots) slot = nullptr;

    // A null `args` counts as no positionals. A non-tuple makes `PyTuple_Size` return -1 with an
    // exception set.
    const Py_ssize_t given = args ? PyTuple_Size(args) : 0;
    if (given < 0) return false;
    const std::size_t positional = d.positional.size();
    for (Py_ssize_t i = 0; i < given && static_cast<std::size_t>(i) < positional; ++i) {
        // `PyTuple_GetItem` gives borrowed references, so the slots own nothing and stay valid
        // only while `args` lives.
        slots[static_cast<std::size_t>(i)] = PyTuple_GetItem(args, i);
    }
    if (static_cast<std::size_t>(given) > positional) return raise_surplus(name, d, given);

    if (kwargs) {
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(kwargs, &position, &key, &value)) {
            // `d.size()` means "not found", and each loop stops at its first match. Keyword-only
            // names are searched first, so a name in both lists goes to the keyword-only slot.
            std::size_t index = d.size();
            for (std::size_t k = 0; k < d.keyword_only.size() && index == d.size(); ++k) {
                if (key_is(key, d.keyword_only[k].name)) index = positional + k;
            }
            for (std::size_t k = 0; k < positional && index == d.size(); ++k) {
                if (key_is(key, d.positional[k])) index = k;
            }
            if (index == d.size()) {
                PyErr_Format(PyExc_TypeError,
                             PyUnicode_Check(key) ? "%s got an unexpected keyword argument '%U'"
                                                  : "%s got an unexpected keyword argument '%R'",
                             name.c_str(), key);
                return false;
            }
            // Dict keys are unique, so a filled slot here was filled positionally. E.g. `tick(1,
            // monotonic_ms=2)` gives "multiple values for argument 'monotonic_ms'".
            if (slots[index]) {
                PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'",
                             name.c_str(), d.name(index));
                return false;
            }
            slots[index] = value;
        }
    }

    std::vector<const char*> missing;
    // The loop starts at `given` because those positions are already filled, and required
    // positionals passed by keyword are skipped by the null check. Keyword-only omissions are
    // reported only once every positional is present.
    for (std::size_t i = static_cast<std::size_t>(given); i < d.required_positional; ++i) {
        if (!slots[i]) missing.push_back(d.positional[i]);
    }
    if (!missing.empty()) return raise_missing(name, missing, "positional");
    for (std::size_t k = 0; k < d.keyword_only.size(); ++k) {
        if (d.keyword_only[k].required && !slots[positional + k]) {
            missing.push_back(d.keyword_only[k].name);
        }
    }
    if (!missing.empty()) return raise_missing(name, missing, "keyword-only");
    return true;
}

// ---- the borrow flag

Borrow::Borrow(std::atomic<std::int64_t>& flag, Mode mode) : flag_(flag), mode_(mode) {
    if (mode == Mode::exclusive) {
        // An exclusive take succeeds only from 0. Any shared count or another exclusive holder
        // makes the exchange fail at once.
        std::int64_t expected = 0;
        held_ = flag_.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
        if (!held_) PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
        return;
    }
    std::int64_t observed = flag_.load(std::memory_order_acquire);
    while (true) {
        if (observed == -1) {
            PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
            return;
        }
        // On failure `compare_exchange_weak` reloads `observed`, so the loop rechecks for -1
        // before retrying. A spurious failure simply retries and never waits on another holder.
        if (flag_.compare_exchange_weak(observed, observed + 1, std::memory_order_acq_rel)) {
            held_ = true;
            return;
        }
    }
}

Borrow::~Borrow() {
    if (!held_) return;
    // An exclusive holder is the only one, so it restores 0 outright. A shared holder removes just
    // its own count.
    if (mode_ == Mode::exclusive) {
        flag_.store(0, std::memory_order_release);
    } else {
        flag_.fetch_sub(1, std::memory_order_release);
    }
}

}  // namespace tamber::python
