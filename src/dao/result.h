#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "dao/error.h"

namespace dao {

// A value or the error that prevented it. Reading the value of a failed result, or the error of a
// successful one, is a programming error (asserted, never thrown); callers test ok() first.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return *get(); }
  T& value() & { return *get(); }
  T&& value() && { return std::move(*get()); }
  const T* operator->() const { return get(); }
  T* operator->() { return get(); }
  const T& operator*() const& { return *get(); }
  T& operator*() & { return *get(); }

  const Error& error() const {
    assert(!ok());
    return *std::get_if<1>(&v_);
  }
  T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

 private:
  const T* get() const {
    assert(ok());
    return std::get_if<0>(&v_);
  }
  T* get() {
    assert(ok());
    return std::get_if<0>(&v_);
  }

  std::variant<T, Error> v_;
};

// Success or the error; a default-constructed Status is a success.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const {
    assert(!ok());
    return *error_;
  }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace dao
