#pragma once
// The two file errors of the settings store; what() is UTF-8 and names the file's full path.

#include <stdexcept>
#include <string>

// An existing file could not be opened for reading.
class EFOpenError : public std::runtime_error {
public:
  explicit EFOpenError(const std::string& fileName);
};

// The file could not be created or written.
class EFCreateError : public std::runtime_error {
public:
  explicit EFCreateError(const std::string& fileName);
};
