#pragma once
// Overwrites secrets with zeros in a way the compiler cannot drop: SecureWipe for a buffer
// now, ScopedWipe for the secrets of a scope, however the scope is left.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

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

// Wipes the objects it was given when it goes out of scope, by return or by exception:
// strings are wiped and emptied, anything else (arrays, plain structs) is wiped byte for
// byte. It keeps pointers to them, so they must outlive it: declare it right after the
// secrets it guards:
//   THash256 key{};
//   RawByteString plain;
//   ScopedWipe wipe(key, plain);
class ScopedWipe {
 public:
  template <typename... T>
  explicit ScopedWipe(T&... objects) {
    static_assert(sizeof...(T) >= 1 && sizeof...(T) <= kMaxObjects, "ScopedWipe guards 1 to 6 objects");
    ((entries_[count_++] = Entry{&objects, &WipeOne<T>}), ...);
  }
  ~ScopedWipe() {
    for (size_t i = 0; i < count_; ++i) entries_[i].wipe(entries_[i].object);
  }
  ScopedWipe(const ScopedWipe&) = delete;
  ScopedWipe& operator=(const ScopedWipe&) = delete;

 private:
  static constexpr size_t kMaxObjects = 6;
  struct Entry {
    void* object;
    void (*wipe)(void*);
  };

  template <typename T>
  static void WipeOne(void* p) {
    T& o = *static_cast<T*>(p);
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::u16string>) {
      WipeAndClear(o);
    } else {
      static_assert(std::is_trivially_copyable_v<T>, "ScopedWipe wipes strings and plain data only");
      SecureWipe(&o, sizeof o);
    }
  }

  std::array<Entry, kMaxObjects> entries_{};
  size_t count_ = 0;
};

}  // namespace engine
