#pragma once

#include <cassert>
#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// The one way the program reports what went wrong: an operation gives back a
// Result, which holds either its value or the reason it has none. The reason
// is a type of the caller's choosing (an enum, a text, a struct with both).
// Nothing throws: Value() is for a result that holds a value, Reason() for
// one that does not.
//
//   Result<QByteArray, ReadError> Read();     // return bytes; or return Fail(ReadError::NotFound);
//   Result<void, QString> Write();            // return {};    or return Fail(file.errorString());
//
// Header-only and free of the rest of the program, so that the core and the
// engine both build on it.

// The reason for a failure, on its way into a Result (see Fail()).
template <typename E>
struct Failure {
    E reason;
};

template <typename E>
Failure<std::decay_t<E>> Fail(E&& reason)
{
    return {std::forward<E>(reason)};
}

template <typename T, typename E>
class [[nodiscard]] Result {
public:
    Result(const T& value) : m_state(std::in_place_index<0>, value) {}
    Result(T&& value) : m_state(std::in_place_index<0>, std::move(value)) {}
    template <typename F>
        requires std::constructible_from<E, F>
    Result(Failure<F> failure) : m_state(std::in_place_index<1>, E(std::move(failure.reason)))
    {
    }

    bool IsOk() const { return m_state.index() == 0; }
    explicit operator bool() const { return IsOk(); }

    const T& Value() const&
    {
        assert(IsOk());
        return std::get<0>(m_state);
    }
    T& Value() &
    {
        assert(IsOk());
        return std::get<0>(m_state);
    }
    T&& Value() &&
    {
        assert(IsOk());
        return std::get<0>(std::move(m_state));
    }
    // The value, or 'fallback' when there is none.
    T ValueOr(T fallback) const { return IsOk() ? std::get<0>(m_state) : std::move(fallback); }

    const E& Reason() const
    {
        assert(!IsOk());
        return std::get<1>(m_state);
    }

private:
    // By index, so that a value and a reason of the same type stay apart.
    std::variant<T, E> m_state;
};

// An operation that gives back nothing but whether it worked.
template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <typename F>
        requires std::constructible_from<E, F>
    Result(Failure<F> failure) : m_reason(E(std::move(failure.reason)))
    {
    }

    bool IsOk() const { return !m_reason.has_value(); }
    explicit operator bool() const { return IsOk(); }

    const E& Reason() const
    {
        assert(!IsOk());
        return *m_reason;
    }

private:
    std::optional<E> m_reason;
};
