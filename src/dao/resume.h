#pragma once

#include <optional>

#include "dao/result.h"

namespace dao {

// Runs a sequence of statements whose errors are ignored one by one, as the callers' "resume next"
// sequences do, while keeping the last error for the caller's error text:
//   dao::Resume r;
//   r(rs.edit()); r(rs.setValue(u"GiroAccepted"_s, dao::Value::dbl(0))); r(rs.update());
//   if (r.failed()) lastErrorText = r.last().description;
class Resume {
 public:
  // Records the error of `result`, if any; returns whether `result` succeeded.
  template <class T>
  bool operator()(const Result<T>& result) {
    if (result.ok()) return true;
    last_ = result.error();
    ++failures_;
    return false;
  }

  bool failed() const { return last_.has_value(); }
  int failures() const { return failures_; }
  // The most recent error; only valid when failed().
  const Error& last() const { return *last_; }
  void clear() {
    last_.reset();
    failures_ = 0;
  }

 private:
  std::optional<Error> last_;
  int failures_ = 0;
};

}  // namespace dao
