/*
 * Holds either an outcome or a QVXError, never both, so callers test for success before they read
 * either side.
 */
#pragma once

#include "Platform/QVXError.h"

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

// The value of an operation that can fail, or the error that says why it did not.
template <typename T>
class Result
{
public:
    // Both constructors are implicit, so a function can return a plain value or a QVXError
    // directly.
    Result(T value) : m_state(std::move(value)) {}
    Result(QVXError error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    // Tells success, not the value: a Result<bool> holding false still converts to true.
    explicit operator bool() const { return ok(); }

    const T &value() const & { assert(ok()); return std::get<T>(m_state); }
    T &value() & { assert(ok()); return std::get<T>(m_state); }
    // On a temporary the value is moved out instead of copied.
    T &&value() && { assert(ok()); return std::get<T>(std::move(m_state)); }
    const T &operator*() const & { return value(); }
    T &operator*() & { return value(); }
    const T *operator->() const { return &value(); }
    T *operator->() { return &value(); }

    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

    const QVXError &error() const { assert(!ok()); return std::get<QVXError>(m_state); }

private:
    std::variant<T, QVXError> m_state;
};

// A variant cannot hold void, so this form keeps just an optional error; empty means success,
// which is also the default.
template <>
class Result<void>
{
public:
    Result() = default;
    Result(QVXError error) : m_error(std::move(error)) {}

    static Result success() { return {}; }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const QVXError &error() const { assert(!ok()); return *m_error; }

private:
    std::optional<QVXError> m_error;
};

using VoidResult = Result<void>;
