#pragma once
// Overwrites secrets with zeros in a way the compiler cannot drop.
#include <array>
#include <cstddef>
#include <string>

namespace engine {

void SecureWipe(void* p, size_t n);

inline void SecureWipe(std::string& s) {
  if (!s.empty()) SecureWipe(s.data(), s.size());
}

inline void SecureWipe(std::u16string& s) {
  if (!s.empty()) SecureWipe(s.data(), s.size() * sizeof(char16_t));
}

template <size_t N>
void SecureWipe(std::array<uint8_t, N>& a) {
  SecureWipe(a.data(), N);
}

// Wipes a byte string and then empties it.
inline void WipeAndClear(std::string& s) {
  SecureWipe(s);
  s.clear();
}

// Wipes a text and then empties it.
inline void WipeAndClear(std::u16string& s) {
  SecureWipe(s);
  s.clear();
}

}  // namespace engine
