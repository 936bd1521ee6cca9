// Status and Result<T>: expected failures as values.
//
// A Status is either ok or carries a user-facing message (short, lower case, no final
// full stop, as the API shows it) plus an optional errno. OS errors are wrapped once,
// where they happen, with their context: `PosixError("open " + path, errno)`.
//
// Thread-safety: plain values; const methods may be called from any thread.
#ifndef NUVRA_BASE_STATUS_H_
#define NUVRA_BASE_STATUS_H_

#include <string>
#include <utility>
#include <variant>

namespace nuvra {

class Status {
 public:
  Status() = default;  // ok
  static Status Ok() { return Status(); }
  static Status Error(std::string message, int err = 0) {
    Status s;
    s.ok_ = false;
    s.message_ = std::move(message);
    s.errno_ = err;
    return s;
  }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // Empty when ok.
  const std::string& message() const { return message_; }
  // The errno behind the failure, or 0.
  int err() const { return errno_; }

 private:
  bool ok_ = true;
  std::string message_;
  int errno_ = 0;
};

// "context: strerror(err)", the way the OS error reads in messages.
Status PosixError(const std::string& context, int err);
// Just strerror(err), for messages that supply their own context.
std::string ErrnoText(int err);

// A value or the Status that explains why there is none.
template <typename T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}         // NOLINT: implicit by design
  Result(Status status) : v_(std::move(status)) {}  // NOLINT: REQUIRES: !status.ok()

  bool ok() const { return std::holds_alternative<T>(v_); }
  explicit operator bool() const { return ok(); }
  // REQUIRES: ok()
  T& value() { return std::get<T>(v_); }
  const T& value() const { return std::get<T>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // Ok when holding a value.
  Status status() const { return ok() ? Status() : std::get<Status>(v_); }

 private:
  std::variant<T, Status> v_;
};

}  // namespace nuvra

#endif  // NUVRA_BASE_STATUS_H_
