// The calling frame that every entry point of `Client` runs in: the failure guard that keeps
// C++ exceptions from unwinding into the interpreter, the matching of a call's arguments to
// the parameters of the method, the borrow flag that keeps two calls off one engine, and the
// release of the interpreter lock around engine work.
//
// Everything here runs with the interpreter lock held unless it says otherwise. Functions that
// can fail return null (or false, or an empty optional) with a Python exception set.
#pragma once

#include <Python.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tamber::python {

// An owned (strong) reference to a Python object; null when empty.
class Ref {
  public:
    Ref() = default;
    explicit Ref(PyObject* owned) : object_(owned) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() { Py_XDECREF(object_); }

    PyObject* get() const { return object_; }
    PyObject* release() { return std::exchange(object_, nullptr); }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    PyObject* object_ = nullptr;
};

// A Python `str` made from engine or reader text: made with its length (the text may hold NUL)
// and with invalid UTF-8 replaced. Null with an exception set when the interpreter fails.
PyObject* text_to_str(std::string_view text);

// Raises `type` with a message made by `text_to_str`. Always returns null.
PyObject* raise_text(PyObject* type, std::string_view message);

// ---- InternalFault and the failure guard

// The exception class `InternalFault` (a direct subclass of BaseException), created on the
// first call in the process. Null with an exception set when it cannot be created.
PyObject* internal_fault_type();

// Sets `InternalFault` for a C++ failure caught at an entry point. Ends the process when even
// that cannot be done, since returning without an exception set would be worse.
void raise_internal_fault(const std::exception_ptr& failure) noexcept;

// Runs `body` so that a C++ exception becomes an `InternalFault`; returns `on_failure` then.
template <class Result, class Body>
Result guarded(Result on_failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        raise_internal_fault(std::current_exception());
        return on_failure;
    }
}

// The guard of a slot that cannot raise (dealloc): a failure goes to the unraisable hook.
template <class Body>
void guarded_unraisable(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        raise_internal_fault(std::current_exception());
        PyErr_WriteUnraisable(nullptr);
    }
}

// ---- matching arguments to parameters

struct KeywordOnlyParameter {
    const char* name;
    bool required;
};

// The parameters of one entry point with arguments.
struct ParameterDescription {
    const char* method;  // "join", or "__new__" for the constructor
    std::span<const char* const> positional;
    std::size_t required_positional;
    std::span<const KeywordOnlyParameter> keyword_only = {};

    std::size_t size() const { return positional.size() + keyword_only.size(); }
    // The name of parameter `i`: positional parameters first, then keyword-only ones.
    const char* name(std::size_t i) const {
        return i < positional.size() ? positional[i] : keyword_only[i - positional.size()].name;
    }
};

// The most parameters any entry point has (the constructor's seven).
inline constexpr std::size_t kMaxParameters = 8;

// Fills `slots` (one per parameter: positional ones first, then keyword-only ones) with the
// borrowed argument objects, null where an argument was not given. On a mismatch raises the
// `TypeError` of the interpreter's own wording and returns false. Converts nothing.
bool match_arguments(const ParameterDescription& description, PyObject* args, PyObject* kwargs,
                     std::span<PyObject*> slots);

// ---- the borrow flag

// Holds one borrow of a `Client`'s flag for as long as it lives. The flag word is 0 when free,
// n > 0 while n shared borrows are held and -1 while an exclusive one is. Taking never waits:
// a clash raises `RuntimeError` at once and `held()` is false.
class Borrow {
  public:
    enum class Mode { shared, exclusive };

    Borrow(std::atomic<std::int64_t>& flag, Mode mode);
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    ~Borrow();

    bool held() const { return held_; }

  private:
    std::atomic<std::int64_t>& flag_;
    Mode mode_;
    bool held_ = false;
};

// ---- the interpreter lock

// Runs `work` with the interpreter lock released and returns its result once the lock is held
// again, on every path out (a C++ exception included). `work` must not touch a Python object.
template <class Work>
decltype(auto) without_gil(Work&& work) {
    struct Reacquire {
        PyThreadState* state;
        ~Reacquire() { PyEval_RestoreThread(state); }
    } reacquire{PyEval_SaveThread()};
    return std::forward<Work>(work)();
}

}  // namespace tamber::python
