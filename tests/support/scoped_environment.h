#pragma once

// Sets or clears one environment variable for the life of the object and
// puts back what it held before, so that a test that runs a program (or the
// code under test) with a variable set leaves the environment as it found it.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

class ScopedEnvironment {
  public:
    // Sets `name` to `value`, or clears it when `value` is empty (nullopt).
    ScopedEnvironment(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            saved_ = old;
        }
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ~ScopedEnvironment() {
        if (saved_) {
            ::setenv(name_.c_str(), saved_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> saved_;
};
