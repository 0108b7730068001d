// Conversions of Python arguments into the engine's plain values. Each takes one borrowed
// argument object and returns the value, or an empty optional with a Python exception set;
// none of them keeps a reference to the argument. They run with the interpreter lock held and
// may run Python code (`__index__`, a sequence's iteration).
#pragma once

#include <Python.h>

#include "python/frame.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tamber::python {

// Raises the binding's wrong-type `TypeError`: "'int' object is not an instance of 'str'", or
// "'None' is not an instance of 'str'" for None. Always returns null.
PyObject* raise_not_an_instance(PyObject* value, PyObject* expected_type);

// Attaches the note "while processing '<parameter>'" to the pending exception, where the
// interpreter offers notes (3.11 and later). Always returns null, for `return argument_error(..)`.
PyObject* argument_error(const char* parameter);

// A `str` (or subclass) as its UTF-8 bytes. Refuses anything else with the wrong-type error, a
// string that does not encode (a lone surrogate) with the interpreter's UnicodeEncodeError.
std::optional<std::string> extract_text(PyObject* value);

// `int` (bool included) or anything with `__index__`, as 0 .. 2^64 - 1.
std::optional<std::uint64_t> extract_u64(PyObject* value);

// As `extract_u64`, read as a signed 64-bit integer and kept only in 0 .. 65535.
std::optional<std::uint16_t> extract_u16(PyObject* value);

// As `extract_u16`, kept only in 0 .. 255.
std::optional<std::uint8_t> extract_byte(PyObject* value);

// `bytes` or `bytearray` (copied), or any other sequence but `str` whose items are bytes.
std::optional<std::string> extract_bytes_like(PyObject* value);

// A sequence other than `str` whose items are each a `str`, in iteration order.
std::optional<std::vector<std::string>> extract_text_list(PyObject* value);

// The matched arguments of one call, converted one by one in parameter order. After the first
// failure (the exception set, with the note naming its parameter) every later conversion is
// skipped and yields an empty value, so that a whole record can be built in one braced
// initialiser, whose elements are evaluated in order, and checked once with `ok()`.
class Arguments {
  public:
    Arguments(const ParameterDescription& description, std::span<PyObject* const> slots)
        : description_(description), slots_(slots) {}

    bool ok() const { return !failed_; }
    // The argument object of parameter `i`, or null when it was not given.
    PyObject* given(std::size_t i) const { return slots_[i]; }
    // Whether parameter `i` was given as something other than None.
    bool given_value(std::size_t i) const { return slots_[i] && slots_[i] != Py_None; }
    const char* name(std::size_t i) const { return description_.name(i); }

    std::string text(std::size_t i) { return convert(i, extract_text); }
    std::optional<std::string> optional_text(std::size_t i);
    std::uint64_t u64(std::size_t i) { return convert(i, extract_u64); }
    std::uint16_t u16(std::size_t i) { return convert(i, extract_u16); }
    std::vector<std::string> text_list(std::size_t i) { return convert(i, extract_text_list); }
    std::string bytes_like(std::size_t i) { return convert(i, extract_bytes_like); }

    // Records a failure raised outside these conversions (the exception is already set).
    void fail() { failed_ = true; }

  private:
    template <class T>
    T convert(std::size_t i, std::optional<T> (*extract)(PyObject*)) {
        if (failed_) return T{};
        std::optional<T> value = extract(slots_[i]);
        if (value) return std::move(*value);
        argument_error(name(i));
        failed_ = true;
        return T{};
    }

    const ParameterDescription& description_;
    std::span<PyObject* const> slots_;
    bool failed_ = false;
};

}  // namespace tamber::python
