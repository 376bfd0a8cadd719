/*
 * Carries either a value or an error message through return values. Callers test ok() first, then
 * read value() or error(); the void form keeps a flag instead of a value.
 */
#pragma once
// A value or an error sentence; the host's functions return these instead of throwing.
#include <string>
#include <utility>
#include <variant>

namespace quillora {

struct Error {
  std::string message;
};

template <typename T>
class Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Reading the value of a failed result throws std::bad_variant_access, as does error() on a
  // successful one.
  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  const std::string& error() const { return std::get<1>(data_).message; }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, Error> data_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  // The flag, not the text, marks failure, so an empty message still counts as one.
  Result(Error error) : error_(std::move(error.message)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  bool failed_ = false;
};

// The Error converts implicitly to whichever Result the calling function returns.
inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace quillora
