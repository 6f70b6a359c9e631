/*
 * Carries a function's outcome to its caller: a value or an Error converts implicitly on return,
 * and the caller tests ok() first, because reading the side not held throws
 * std::bad_variant_access.
 */
#pragma once
// Errors as values at every boundary: a Result holds either a value or an error text.

#include <string>
#include <utility>
#include <variant>

namespace vorntext::runtime {

struct Error {
    std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Result(Error error)
        : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

    // Tests which side is held, not the value: a Result<bool> holding false is still ok.
    [[nodiscard]] bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    // Moves the value out of an expiring Result, so a move-only T can be taken.
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    [[nodiscard]] const std::string& error() const { return std::get<1>(state_).message; }

private:
    std::variant<T, Error> state_;
};

// Fills the value side where there is nothing to return, since a variant cannot hold void.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace vorntext::runtime
