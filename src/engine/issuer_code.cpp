/*
 * Packs issuer text into the 16-byte issuer field as a bit stream of 5-bit character codes and
 * unpacks it again. Two code pages share the 5-bit space and are switched by the shift codes 27
 * and 31; encoding writes a shift only when the page changes, and decoding takes a shift to the
 * page already in force as the end. Bytes without a code are dropped on encoding, and IssuerToText
 * falls back to hex when decoding yields nothing.
 */
#include "engine/issuer_code.h"

#include <algorithm>

#include "engine/aes.h"

namespace engine {

namespace {

constexpr uint8_t kFigures = 27;
constexpr uint8_t kLetters = 31;

// Index 0..31: letters mode, 32..63: figures mode; 0 = no character. The shift codes
// (27 and 31 in both halves) carry no character.
constexpr char kTable[64] = {
    // letters
    0, 'e', '\n', 'a', ' ', 's', 'i', 'u', '\r', 'd', 'r', 'j', 'n', 'f', 'c', 'k',
    't', 'z', 'l', 'w', 'h', 'y', 'p', 'q', 'o', 'b', 'g', 0, 'm', 'x', 'v', 0,
    // figures
    0, '3', '\n', '-', ' ', '\'', '8', '7', '\r', 0, '4', 0, ',', '!', ':', '(',
    '5', '+', ')', '2', '$', '6', '0', '1', '9', '?', '@', 0, '.', '/', ';', 0};

// Byte -> lowest table index holding it (upper-case letters take their lower-case twin's
// code); 0 = no code.
struct EncodeTable {
  uint8_t index[256]{};
  constexpr EncodeTable() {
    // Going from 63 down lets the lowest index win for characters present in both halves, giving
    // them a letters-page code that needs no shift.
    for (int i = 63; i >= 1; --i) {
      if ((i & 31) == kFigures || (i & 31) == kLetters) continue;
      const char c = kTable[i];
      if (c != 0) index[static_cast<uint8_t>(c)] = static_cast<uint8_t>(i);
    }
    // Upper case thus decodes as lower case.
    for (int c = 'A'; c <= 'Z'; ++c) index[c] = index[c - 'A' + 'a'];
  }
};
constexpr EncodeTable kEncode;

bool AllZero(const TECCCertificateIssuer& v) {
  return std::all_of(v.begin(), v.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace

bool IssuerFromText(std::string_view text, TECCCertificateIssuer& Issuer) {
  Issuer.fill(0);
  size_t out = 0;
  bool cut = false;
  uint32_t acc = 0;  // pending bits in the low `pending` bits, oldest highest
  int pending = 0;
  bool figures = false;
  auto append = [&](uint8_t code) {
    acc = (acc << 5) | code;
    pending += 5;
  };
  auto emit = [&](uint8_t byte) {
    if (out < Issuer.size())
      Issuer[out++] = byte;
    else
      cut = true;
  };
  for (unsigned char b : text) {
    const uint8_t idx = kEncode.index[b];
    if (idx == 0) continue;
    // Index 32 holds no character, so above 32 means the figures page.
    if (idx > 32) {
      if (!figures) {
        append(kFigures);
        figures = true;
      }
      append(static_cast<uint8_t>(idx - 32));
    } else {
      // Bytes below 32 with a letters code stay in figures mode without a shift, and their code is
      // read in the figures page on decoding.
      if (figures && b >= 32) {
        append(kLetters);
        figures = false;
      }
      append(idx);
    }
    // Full bytes leave as soon as 8 bits are pending, e.g. two codes give 10 bits, one byte out
    // and 2 bits kept.
    while (pending >= 8) {
      pending -= 8;
      emit(static_cast<uint8_t>(acc >> pending));
      acc &= (1u << pending) - 1;
    }
  }
  // The last partial byte is filled with zero bits at the low end, e.g. 3 pending bits are shifted
  // up by 5.
  if (pending > 0) emit(static_cast<uint8_t>(acc << (8 - pending)));
  // On false the field holds the first 16 bytes of the stream; the rest is lost.
  return !cut;
}

std::string IssuerDecode(const TECCCertificateIssuer& Issuer) {
  std::string result;
  if (AllZero(Issuer)) return result;
  uint64_t acc = 0;
  int pending = 0;
  int offset = 0;  // 0 letters, 32 figures
  const size_t n = Issuer.size();
  for (size_t i = 0; i < n; ++i) {
    acc = (acc << 8) | Issuer[i];
    pending += 8;
    while (pending >= 5) {
      pending -= 5;
      const uint8_t code = static_cast<uint8_t>((acc >> pending) & 31);
      acc &= (uint64_t{1} << pending) - 1;
      if (code == kFigures) {
        if (offset == 32) return result;
        offset = 32;
      } else if (code == kLetters) {
        if (offset == 0) return result;
        offset = 0;
      } else {
        const char c = kTable[code + offset];
        if (c != 0) {
          result.push_back(c);
        } else if (i + 1 >= n || Issuer[i + 1] == 0) {
          break;  // go on with the next byte; the remaining bits stay pending
        } else {
          return result;
        }
      }
    }
  }
  return result;
}

std::string IssuerToText(const TECCCertificateIssuer& Issuer) {
  if (AllZero(Issuer)) return std::string();
  std::string text = IssuerDecode(Issuer);
  // Hex is used when the bytes are nonzero but yield no text, e.g. a random issuer starting with a
  // shift to the letters page.
  if (text.empty()) text = Hash128ToHex(Issuer);
  return text;
}

}  // namespace engine
