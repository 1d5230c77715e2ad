#pragma once
// Errors of the data-access layer. Every database failure is a db::Error carrying the
// database's own code and message. Messages never contain a password.

#include <stdexcept>
#include <string>
#include <utility>

namespace shipmap::db {

class Error : public std::runtime_error {
  public:
    Error(int code, const std::string& message, std::string sqlstate = {})
        : std::runtime_error(message), code_(code), sqlstate_(std::move(sqlstate)) {}
    // The database's code (an SQLite result code on the embedded backend, the Oracle
    // error number where the plant database imitates one), or 0 for our own errors.
    int code() const { return code_; }
    // The ODBC SQLSTATE of an error an ODBC driver reported ("28000"); empty otherwise.
    const std::string& sqlstate() const { return sqlstate_; }

  private:
    int code_;
    std::string sqlstate_;
};

// The physical connection is gone (the server went away, the file vanished, or a test
// injected the loss). Connection retries a statement once after reconnecting.
class ConnectionLost : public Error {
  public:
    using Error::Error;
};

}  // namespace shipmap::db
