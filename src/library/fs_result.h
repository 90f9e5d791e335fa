// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The error rule of the library and of every file-system boundary of the program:
//  - A function that can fail on the file system, and whose caller does something with why,
//    returns FsResult<T> (FsResult<> when there is no value): the value, or an FsError that
//    holds the errno of what failed and an English line for stderr in the program's words.
//  - One function gives both: no twin that gives only the number, no errno left set for the
//    caller to read, no out-parameter for the reason. Nothing throws.
//  - Callers act on `number` and word it for the user with userReason (notices/user_notices.h);
//    `what` goes to stderr as it is.
//  - Where the caller only passes over what failed (a folder the scan cannot read, the memory of
//    what was told), a bool or an empty value is enough: no reason is carried that nobody reads.
//    Wrappers of one system call that give a descriptor (-1 and errno, as openat) keep the
//    system's shape.
// Any thread: these are plain values.

#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace sorvinta {

// Why a file-system step failed.
struct FsError {
    int number = 0;    // the errno of what failed
    std::string what;  // the same in English, as stderr says it (the system's text, and where
                       // the function names it, the file's name before it)
};

// The error of `number`, with the system's text for it.
inline FsError fsError(int number) {
    return {number, std::strerror(number)};
}

// The value of a file-system step, or why it failed.
template <typename T = void>
class [[nodiscard]] FsResult {
  public:
    FsResult(T value) : value_(std::move(value)) {}
    FsResult(FsError error) : error_(std::move(error)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    // Only when !ok().
    const FsError& error() const { return error_; }

  private:
    std::optional<T> value_;
    FsError error_;
};

// A file-system step that gives nothing but whether it succeeded, and why not.
template <>
class [[nodiscard]] FsResult<void> {
  public:
    FsResult() = default;
    FsResult(FsError error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // Only when !ok().
    const FsError& error() const { return error_; }
    // 0 when ok(), else the errno.
    int number() const { return failed_ ? error_.number : 0; }

  private:
    FsError error_;
    bool failed_ = false;
};

// Success for 0, otherwise the failure of that errno (fsError).
inline FsResult<> fsResultOf(int number) {
    if (number == 0) return {};
    return fsError(number);
}

}  // namespace sorvinta
