#pragma once
// The engine's error classes. Messages use "%" placeholders, each replaced by the next
// argument in turn; where a placeholder stands for an object the caller passes its class
// name (a base constructor cannot see the derived class, so the name is always explicit).
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// Replaces each '%' of fmt by the next argument; surplus '%' stay as they are.
std::string FormatPercent(std::string_view fmt, std::initializer_list<std::string_view> args);

class EEngineException : public std::runtime_error {
 public:
  explicit EEngineException(const std::string& msg) : std::runtime_error(msg) {}
  EEngineException(std::string_view fmt, std::initializer_list<std::string_view> args)
      : std::runtime_error(FormatPercent(fmt, args)) {}
};

// Errors of the symmetric primitives (AES, hashes).
class ECrypto : public EEngineException {
 public:
  using EEngineException::EEngineException;
};

// Errors of the elliptic-curve code (certificates, key files, ECIES).
class EECCException : public EEngineException {
 public:
  using EEngineException::EEngineException;
};

}  // namespace engine
