/*
 * Steps through the result of a prepared statement and converts its columns into the caller's
 * variables. Next() fetches a row into the buffers bound in the Stmt, with Refetch() enlarging
 * those that are too small, and Scan() reads from these buffers, so it works only after a Next()
 * that returned true. The cursor owns its connection meanwhile. The end of the rows, a failure and
 * the destructor all lead to Close(), which hands the connection to its ConnHome.
 */
#include "platform/sql/rows.h"

#include <string>
#include <utility>

#include "platform/core/parse_int.h"
#include "platform/sql/conn.h"

namespace platform::sql {
namespace {

// The cases follow the order of the alternatives in Target. Scan() drops the first character for
// its messages, so "*int64" is shown as "int64"; each name must keep its asterisk.
const char* TargetType(const Target& t) {
  switch (t.index()) {
    case 0:
      return "*int64";
    case 1:
      return "*string";
    case 2:
      return "*NullableText";
    default:
      return "*bool";
  }
}

Error ScanError(size_t index, const Column& c, const std::string& what) {
  return Error("sql: Scan error on column index " + std::to_string(index) + ", name \"" + c.name +
               "\": " + what);
}

}  // namespace

Rows::Rows(std::shared_ptr<ConnHome> home, std::unique_ptr<Conn> conn, Stmt* stmt)
    : home_(std::move(home)), conn_(std::move(conn)), stmt_(stmt) {}

// The source is left without a connection and at its end, so its Next() returns false and its
// Close() does nothing.
Rows::Rows(Rows&& o) noexcept
    : home_(std::move(o.home_)),
      conn_(std::move(o.conn_)),
      stmt_(std::exchange(o.stmt_, nullptr)),
      has_row_(std::exchange(o.has_row_, false)),
      at_end_(std::exchange(o.at_end_, true)),
      err_(std::move(o.err_)) {}

// The connection held so far must go home before it is overwritten; a plain move would destroy it
// instead. The self-check keeps Close() from giving away the connection that is about to be kept.
Rows& Rows::operator=(Rows&& o) noexcept {
  if (this != &o) {
    Close();
    home_ = std::move(o.home_);
    conn_ = std::move(o.conn_);
    stmt_ = std::exchange(o.stmt_, nullptr);
    has_row_ = std::exchange(o.has_row_, false);
    at_end_ = std::exchange(o.at_end_, true);
    err_ = std::move(o.err_);
  }
  return *this;
}

Rows::~Rows() { Close(); }

// After a fetch, length is the full size of the value even if the buffer took only part of it. A
// 300-byte text in a 100-byte buffer grows the buffer to 300 and is read again from offset 0.
bool Rows::Refetch() {
  bool rebind = false;
  for (size_t i = 0; i < stmt_->columns.size(); ++i) {
    Column& c = stmt_->columns[i];
    if (c.integer || c.is_null || c.length <= c.buf.size()) continue;
    // Growing can move the buffer, so the bind needs the new address and size. The client library
    // works from its own copy of the binds, hence the second bind after the loop; without it the
    // next fetch would write to the old memory.
    c.buf.resize(c.length);
    MYSQL_BIND& b = stmt_->result_binds[i];
    b.buffer = c.buf.data();
    b.buffer_length = c.buf.size();
    if (mysql_stmt_fetch_column(stmt_->handle, &b, static_cast<unsigned>(i), 0) != 0) {
      err_ = Error(mysql_stmt_error(stmt_->handle));
      return false;
    }
    rebind = true;
  }
  // The grown buffers serve the following rows too.
  if (rebind && mysql_stmt_bind_result(stmt_->handle, stmt_->result_binds.data()) != 0) {
    err_ = Error(mysql_stmt_error(stmt_->handle));
    return false;
  }
  return true;
}

bool Rows::Next() {
  has_row_ = false;
  if (conn_ == nullptr || at_end_) return false;
  // A statement without a result set has nothing to fetch, so its connection goes back at once.
  if (stmt_->columns.empty()) {
    at_end_ = true;
    Close();
    return false;
  }
  int rc = mysql_stmt_fetch(stmt_->handle);
  // Truncation is no error here: it says that some column did not fit, which Refetch() repairs.
  if (rc == 0 || rc == MYSQL_DATA_TRUNCATED) {
    if (Refetch()) {
      has_row_ = true;
      return true;
    }
    conn_->mark_broken();
  } else if (rc != MYSQL_NO_DATA) {
    err_ = Error(mysql_stmt_error(stmt_->handle));
    if (IsClientError(mysql_stmt_errno(stmt_->handle))) conn_->mark_broken();
  }
  // Set before Close(), which would otherwise go on fetching from a result that has ended or
  // failed.
  at_end_ = true;
  Close();
  return false;
}

Status Rows::Scan(std::initializer_list<Target> targets) {
  return Scan(std::span<const Target>(targets.begin(), targets.size()));
}

// Columns are stored from left to right, so an error at column 2 leaves targets 0 and 1 already
// overwritten.
Status Rows::Scan(std::span<const Target> targets) {
  if (!has_row_) return Error("sql: Scan called without calling Next");
  const auto& cols = stmt_->columns;
  if (targets.size() != cols.size()) {
    return Error("sql: expected " + std::to_string(cols.size()) +
                 " destination arguments in Scan, not " + std::to_string(targets.size()));
  }
  for (size_t i = 0; i < cols.size(); ++i) {
    const Column& c = cols[i];
    const Target& t = targets[i];
    if (c.is_null) {
      if (auto* n = std::get_if<NullableText*>(&t)) {
        (*n)->text.clear();
        (*n)->valid = false;
        continue;
      }
      return ScanError(
          i, c, std::string("converting NULL to ") + (TargetType(t) + 1) + " is unsupported");
    }
    // An integer column carries its value in int_value, not in the buffer, so its text stays empty
    // here. For other columns the length bounds the text, since a reused buffer may be longer.
    std::string_view text(c.buf.data(), c.integer ? 0 : c.length);
    switch (t.index()) {
      case 0: {
        int64_t* out = std::get<0>(t);
        if (c.integer) {
          *out = c.int_value;
        } else {
          auto v = ParseInt(text);
          if (!v.ok()) {
            return ScanError(i, c,
                             "converting \"" + std::string(text) + "\" to int64: invalid syntax");
          }
          *out = *v;
        }
        break;
      }
      case 1:
        if (c.integer) {
          *std::get<1>(t) = std::to_string(c.int_value);
        } else {
          std::get<1>(t)->assign(text);
        }
        break;
      case 2: {
        NullableText* out = std::get<2>(t);
        if (c.integer) {
          out->text = std::to_string(c.int_value);
        } else {
          out->text.assign(text);
        }
        out->valid = true;
        break;
      }
      case 3: {
        bool* out = std::get<3>(t);
        // Only 0 and 1 convert, as a number or as text. A 2 is reported bare and a text in quotes,
        // so the message shows which kind the column was.
        if (c.integer ? c.int_value == 0 : text == "0") {
          *out = false;
        } else if (c.integer ? c.int_value == 1 : text == "1") {
          *out = true;
        } else {
          std::string shown =
              c.integer ? std::to_string(c.int_value) : "\"" + std::string(text) + "\"";
          return ScanError(i, c, "converting " + shown + " to bool is unsupported");
        }
        break;
      }
    }
  }
  return Ok();
}

Status Rows::Err() const {
  if (err_) return *err_;
  return Ok();
}

void Rows::Close() {
  has_row_ = false;
  if (conn_ == nullptr) return;
  if (!conn_->broken() && !stmt_->columns.empty()) {
    if (!at_end_) {
      // Unread rows are already on their way; read them off the connection.
      int rc;
      do {
        rc = mysql_stmt_fetch(stmt_->handle);
      } while (rc == 0 || rc == MYSQL_DATA_TRUNCATED);
      // If draining ends in an error, unread data may remain, and the next statement could not use
      // the connection.
      if (rc != MYSQL_NO_DATA) conn_->mark_broken();
    }
    mysql_stmt_free_result(stmt_->handle);
  }
  at_end_ = true;
  stmt_ = nullptr;
  // The connection is handed over before home_ is released. This may be the last reference to a
  // transaction, whose destructor then rolls back and needs the connection to be there.
  home_->TakeBack(std::move(conn_));
  home_.reset();
}

}  // namespace platform::sql
