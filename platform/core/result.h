// Errors as values: a value or an error, never both.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace platform {

// Marks a value as an error, so that a Result<std::string> can tell a returned text from a
// returned error of the same type.
template <class E>
struct Err {
    E error;
};

// Lets `Err{error}` deduce E from the braces, which an aggregate needs in C++17.
template <class E>
Err(E) -> Err<E>;

inline Err<std::string> fail(std::string text) { return {std::move(text)}; }

template <class T, class E = std::string>
class Result {
public:
    // The index picks the side, because T and E may be the same type.
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class F>
    Result(Err<F> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Throws std::bad_variant_access when the Result holds an error, so ok() has to be tested
    // first.
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    E& error() { return std::get<1>(v_); }
    const E& error() const { return std::get<1>(v_); }

private:
    std::variant<T, E> v_;
};

template <class E>
class Result<void, E> {
public:
    Result() = default;
    template <class F>
    Result(Err<F> e) : error_(E(std::move(e.error))), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // After a success this is a default-constructed E, not an exception as in the general Result.
    E& error() { return error_; }
    const E& error() const { return error_; }

private:
    E error_{};
    bool failed_ = false;
};

}  // namespace platform
