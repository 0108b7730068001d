/*
 * Implements the argument conversions: text, integers in fixed ranges, bytes-like values and lists
 * of text, each returning an empty optional with a Python exception set on failure. Integers pass
 * through `as_index`, and the narrow widths add a range check on a `long` that raises
 * OverflowError with one fixed message. Sequences other than `bytes` and `bytearray` are first
 * screened by `is_acceptable_sequence`, then copied item by item through `for_each_item`.
 * `argument_error` supplies the parameter note that `Arguments::convert` attaches, and
 * `optional_text` completes `Arguments`.
 */
#include "python/convert.hpp"

#include "python/frame.hpp"

#include <algorithm>
#include <limits>

namespace tamber::python {

namespace {

constexpr const char* kOutOfRange = "out of range integral type conversion attempted";
constexpr const char* kStrIsNoSequence =
    "'str' is refused here: a str is not taken apart into a sequence of its characters";

// A length reported by `__len__` only sizes the first allocation of a copy; the copy grows past
// it as needed, so a wrong or huge length costs nothing.
constexpr Py_ssize_t kMaxCapacityHint = 1 << 16;

// `collections.abc.Sequence`, looked up once per process, only to be named in errors.
PyObject* sequence_type() {
    // The result is cached after the first success and kept for the process. A failed import or
    // lookup leaves it null with the exception set, and the next call tries again.
    static PyObject* type = nullptr;
    if (!type) {
        Ref abc(PyImport_ImportModule("collections.abc"));
        if (abc) type = PyObject_GetAttrString(abc.get(), "Sequence");
    }
    return type;
}

std::size_t capacity_hint(PyObject* sequence) {
    Py_ssize_t length = PyObject_Size(sequence);
    // A failing `__len__` is not an error for the caller: the exception is cleared and the copy
    // starts with no reserved space.
    if (length < 0) {
        PyErr_Clear();
        return 0;
    }
    // For example, a list of a million items reserves 65536 slots and grows from there.
    return static_cast<std::size_t>(std::min(length, kMaxCapacityHint));
}

// Iterates `sequence`, handing each item to `take`; false with an exception set on the first
// failure of `take` or of the iteration.
template <class Take>
bool for_each_item(PyObject* sequence, Take&& take) {
    Ref iterator(PyObject_GetIter(sequence));
    if (!iterator) return false;
    // `PyIter_Next` returns null both at the end and on an error, so the loop stops either way and
    // `PyErr_Occurred` tells the two apart.
    while (Ref item{PyIter_Next(iterator.get())}) {
        if (!take(item.get())) return false;
    }
    return !PyErr_Occurred();
}

// The sequence tests shared by bytes-like and list-of-text arguments: a `str` is refused, and so
// is any object that is not a sequence.
bool is_acceptable_sequence(PyObject* value) {
    // This test comes first because a `str` is itself a sequence and would otherwise be split into
    // characters.
    if (PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, kStrIsNoSequence);
        return false;
    }
    if (!PySequence_Check(value)) {
        PyObject* expected = sequence_type();
        // If `Sequence` could not be looked up, the exception from that lookup is the one left set
        // instead.
        if (expected) raise_not_an_instance(value, expected);
        return false;
    }
    return true;
}

// An `int` as it is, anything else through `__index__`.
Ref as_index(PyObject* value) {
    // An `int` or any subclass, bool included, skips `__index__`. The added reference makes both
    // branches return an owned `Ref`.
    if (PyLong_Check(value)) {
        Py_INCREF(value);
        return Ref(value);
    }
    return Ref(PyNumber_Index(value));
}

std::optional<long> extract_long_in(PyObject* value, long low, long high) {
    Ref integer = as_index(value);
    if (!integer) return std::nullopt;
    // `PyLong_AsLong` raises OverflowError itself beyond `long`. Values inside `long` but outside
    // `low` .. `high`, such as 70000 for `u16`, get the fixed message below.
    long result = PyLong_AsLong(integer.get());
    if (result == -1 && PyErr_Occurred()) return std::nullopt;
    if (result < low || result > high) {
        PyErr_SetString(PyExc_OverflowError, kOutOfRange);
        return std::nullopt;
    }
    return result;
}

}  // namespace

PyObject* raise_not_an_instance(PyObject* value, PyObject* expected_type) {
    // If `__qualname__` cannot be read, that lookup error is what propagates.
    Ref expected(PyObject_GetAttrString(expected_type, "__qualname__"));
    if (!expected) return nullptr;
    if (value == Py_None) {
        PyErr_Format(PyExc_TypeError, "'None' is not an instance of '%S'", expected.get());
        return nullptr;
    }
    Ref found(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(value)), "__qualname__"));
    if (!found) return nullptr;
    PyErr_Format(PyExc_TypeError, "'%S' object is not an instance of '%S'", found.get(),
                 expected.get());
    return nullptr;
}

PyObject* argument_error(const char* parameter) {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // The exception is normalized so that `value` is an exception instance on which `add_note` can
    // be called.
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value) {
        Ref note(PyUnicode_FromFormat("while processing '%s'", parameter));
        Ref added(note ? PyObject_CallMethod(value, "add_note", "O", note.get()) : nullptr);
        if (!added) PyErr_Clear();  // no notes before 3.11: the exception goes on without one
    }
    // The fetched references are handed back, so the original exception continues with or without
    // its note.
    PyErr_Restore(type, value, traceback);
    return nullptr;
}

std::optional<std::string> extract_text(PyObject* value) {
    if (!PyUnicode_Check(value)) {
        raise_not_an_instance(value, reinterpret_cast<PyObject*>(&PyUnicode_Type));
        return std::nullopt;
    }
    Py_ssize_t size = 0;
    // The size is read as well, so embedded NUL characters are kept in the result.
    const char* bytes = PyUnicode_AsUTF8AndSize(value, &size);
    if (!bytes) return std::nullopt;
    return std::string(bytes, static_cast<std::size_t>(size));
}

std::optional<std::uint64_t> extract_u64(PyObject* value) {
    Ref integer = as_index(value);
    if (!integer) return std::nullopt;
    unsigned long long result = PyLong_AsUnsignedLongLong(integer.get());
    // -1 is also the valid value 2^64 - 1, so only a pending exception marks a failure.
    if (result == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
    return static_cast<std::uint64_t>(result);
}

std::optional<std::uint16_t> extract_u16(PyObject* value) {
    auto result = extract_long_in(value, 0, std::numeric_limits<std::uint16_t>::max());
    if (!result) return std::nullopt;
    return static_cast<std::uint16_t>(*result);
}

std::optional<std::uint8_t> extract_byte(PyObject* value) {
    auto result = extract_long_in(value, 0, std::numeric_limits<std::uint8_t>::max());
    if (!result) return std::nullopt;
    return static_cast<std::uint8_t>(*result);
}

std::optional<std::string> extract_bytes_like(PyObject* value) {
    if (PyBytes_Check(value)) {
        char* bytes = nullptr;
        Py_ssize_t size = 0;
        if (PyBytes_AsStringAndSize(value, &bytes, &size) < 0) return std::nullopt;
        return std::string(bytes, static_cast<std::size_t>(size));
    }
    if (PyByteArray_Check(value)) {
        const char* bytes = PyByteArray_AsString(value);
        Py_ssize_t size = PyByteArray_Size(value);
        if (!bytes || size < 0) return std::nullopt;
        return std::string(bytes, static_cast<std::size_t>(size));
    }
    if (!is_acceptable_sequence(value)) return std::nullopt;
    std::string out;
    out.reserve(capacity_hint(value));
    // Each item must be an integer in 0 .. 255: [104, 105] gives "hi", while [256] fails with
    // OverflowError and the partial copy is dropped.
    bool ok = for_each_item(value, [&](PyObject* item) {
        auto byte = extract_byte(item);
        if (byte) out.push_back(static_cast<char>(*byte));
        return byte.has_value();
    });
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::vector<std::string>> extract_text_list(PyObject* value) {
    if (!is_acceptable_sequence(value)) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(capacity_hint(value));
    // The copy stops at the first item that is not a `str`, and the partly filled vector is
    // discarded.
    bool ok = for_each_item(value, [&](PyObject* item) {
        auto text = extract_text(item);
        if (text) out.push_back(std::move(*text));
        return text.has_value();
    });
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::string> Arguments::optional_text(std::size_t i) {
    // After a failure this returns empty without reading the slot. A None or absent argument also
    // gives empty, while "" is kept as an empty text.
    if (failed_ || !given_value(i)) return std::nullopt;
    return text(i);
}

}  // namespace tamber::python
