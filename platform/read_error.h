#pragma once
#include <stdexcept>
#include <string>

namespace tovarin {

// A file that cannot be read; what() is the reason shown after "Could not load ...: ".
class ReadError : public std::runtime_error {
  public:
    explicit ReadError(const std::string& msg) : std::runtime_error(msg) {}
};

// A file that cannot be written.
class WriteError : public std::runtime_error {
  public:
    explicit WriteError(const std::string& msg) : std::runtime_error(msg) {}
};

}  // namespace tovarin
