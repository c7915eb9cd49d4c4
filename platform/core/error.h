// Errors are values: a code, a text and an identity.
//
// Copies of one Error share their identity, so a distinguished error (such as
// the SQL client's "no rows" error) can be defined once and recognised later
// with Is(), whatever text another error happens to carry.
#pragma once

#include <memory>
#include <string>

namespace platform {

class Error {
 public:
  enum class Kind {
    kPlain,  // an ordinary failure; an HTTP server counts it as 500
    kHttp,   // carries an HTTP status code of its own
  };

  // A plain error with the given text.
  explicit Error(std::string text);
  // An error that carries an HTTP status code.
  static Error Http(int status, std::string text);

  Kind kind() const { return rep_->kind; }
  bool is_http() const { return rep_->kind == Kind::kHttp; }
  // The HTTP status of an HTTP error; 0 for a plain one.
  int code() const { return rep_->code; }
  const std::string& text() const { return rep_->text; }

  // True when both are copies of the same error value.
  bool Is(const Error& other) const { return rep_ == other.rep_; }

 private:
  struct Rep {
    Kind kind;
    int code;
    std::string text;
  };
  explicit Error(std::shared_ptr<const Rep> rep) : rep_(std::move(rep)) {}
  std::shared_ptr<const Rep> rep_;
};

}  // namespace platform
