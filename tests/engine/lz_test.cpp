/*
 * Checks the LZ compressor at two levels: the raw stream that LZcompress and LZdecompress write
 * and read, and the framed form built by LZCompressStr and read through TAlgoLz. The stream tests
 * compare the production coder with ReferenceEncode and ReferenceDecode, the plain versions kept
 * here. Inputs are fixed, generated, or taken from the project's own sources, and thousands of
 * streams are damaged at random; on each one both decoders must give the same bytes or both
 * refuse. The frame tests check the 9-byte header, the choice between a compressed and a stored
 * body, and that every broken frame decodes to an empty result. Registry lookups and the
 * recognizer of already-compressed formats close the file.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "engine/algo_compress.h"
#include "engine/crc32c.h"
#include "engine/engine_exception.h"
#include "engine/lz.h"
#include "engine/sha256.h"
#include "support/test_support.h"

using namespace engine;
using testsupport::FromHex;
using testsupport::ToHex;

namespace {

// The encoder written out plainly, straight from the stream's definition, as a second
// opinion on the production encoder's bytes.
std::string ReferenceEncode(const std::string& s) {
  const size_t L = s.size();
  std::string out;
  // Writes 16 bits little-endian; used for the length prefix and for match words.
  auto put16 = [&](uint32_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
  };
  // Below 0x8000 the length is one word; otherwise a word with the high bit set holds the low 15
  // bits and a second word holds the rest, so 0x8000 becomes 00 80 01 00.
  if (L < 0x8000) {
    put16(uint32_t(L));
  } else {
    put16(uint32_t((L & 0x7FFF) | 0x8000));
    put16(uint32_t(L >> 15));
  }
  // An empty input is the prefix alone with no control word, and ReferenceDecode demands exactly
  // that.
  if (L == 0) return out;
  // Maps a 12-bit hash of three bytes to the latest token start that had it; -1 marks an unset
  // entry.
  std::vector<long> table(4096, -1);
  auto hashAt = [&](size_t p) {
    uint32_t v = uint8_t(s[p]) | (uint8_t(s[p + 1]) << 8) | (uint8_t(s[p + 2]) << 16);
    // The 24-bit value of the three bytes, xored with itself shifted right by 12, keeping the low
    // 12 bits.
    return (v ^ (v >> 12)) & 0xFFF;
  };
  // Tokens come in groups of 32 under a little-endian 32-bit control word reserved ahead of them;
  // bit k set means token k is a match, clear means one literal byte.
  size_t ctrlPos = out.size();
  out.append(4, '\0');
  int bit = 0;
  auto endToken = [&](bool match) {
    if (match) out[ctrlPos + bit / 8] = char(uint8_t(out[ctrlPos + bit / 8]) | (1 << (bit % 8)));
    // After a group's 32nd token a new control word is reserved at once, even if no token follows,
    // so a token count that is a multiple of 32 leaves 4 zero bytes at the end.
    if (++bit == 32) {
      ctrlPos = out.size();
      out.append(4, '\0');
      bit = 0;
    }
  };
  size_t p = 0;
  // Matches are sought only while at least 11 bytes remain, so the last 10 bytes are always
  // literals; testing L >= 11 first keeps L - 11 from wrapping for short inputs.
  while (L >= 11 && p <= L - 11) {
    uint32_t h = hashAt(p);
    long o = table[h];
    // Every token start overwrites the entry, match or not; positions inside a match are never
    // entered.
    table[h] = long(p);
    // A match needs a set entry, the same three bytes (a hash collision fails here) and a distance
    // of at least 3, so a run of one byte, whose entry is always p - 1, stays literal.
    bool match = o >= 0 && s.compare(size_t(o), 3, s, p, 3) == 0 && p - size_t(o) >= 3;
    if (!match) {
      out.push_back(s[p]);
      p += 1;
    } else {
      // The length stops one byte before the end and at 273, the most the long form holds; since p
      // <= L - 11 the cap is at least 10, and the compare above makes len at least 3.
      size_t cap = std::min<size_t>(L - p - 1, 273);
      size_t len = 0;
      while (len < cap && s[size_t(o) + len] == s[p + len]) ++len;
      // Short form: hash << 4 with len - 2 (1..15) in the low nibble. Long form: a zero nibble,
      // then a byte of len - 18, covering 18..273. The decoder finds the source through the same
      // hash, not through an offset.
      if (len <= 17) {
        put16((h << 4) | uint32_t(len - 2));
      } else {
        put16(h << 4);
        out.push_back(char(len - 18));
      }
      p += len;
    }
    endToken(match);
  }
  // Tail literals still take control bits, so they can open a new group.
  while (p < L) {
    out.push_back(s[p++]);
    endToken(false);
  }
  return out;
}

// The decoder written out plainly, token by token with every bound checked: the bytes, or
// "<fail>" for a stream the production decoder must refuse too (truncated, an unset entry,
// a match past the announced length, a short result, or bytes after the end). With maxOut
// below the announced length it decodes as LZdecompressPartial does: it stops once maxOut
// bytes are out (cutting a match at that bound) and does not look at what follows.
std::string ReferenceDecode(const std::string& st, size_t maxOut = SIZE_MAX) {
  const std::string fail = "<fail>";
  auto byte = [&](size_t i) { return uint32_t(uint8_t(st[i])); };
  // A stream shorter than its length prefix is refused.
  if (st.size() < 2) return fail;
  size_t ip = 2;
  size_t L = byte(0) | (byte(1) << 8);
  if (L & 0x8000) {
    if (st.size() < 4) return fail;
    L = (L & 0x7FFF) | ((byte(2) | (byte(3) << 8)) << 15);
    ip = 4;
  }
  // full demands the whole announced length and a clean end; otherwise decoding stops at maxOut.
  const bool full = maxOut >= L;
  const size_t limit = full ? L : maxOut;
  if (L == 0) return ip == st.size() ? "" : fail;
  std::string out;
  std::vector<long> table(4096, -1);
  long last = -1;  // the last position entered
  // Hashes the three output bytes at q exactly as hashAt does, so at each token this table holds
  // the encoder's positions.
  auto enter = [&](long q) {
    uint32_t v = uint8_t(out[size_t(q)]) | (uint8_t(out[size_t(q) + 1]) << 8) | (uint8_t(out[size_t(q) + 2]) << 16);
    table[(v ^ (v >> 12)) & 0xFFF] = q;
  };
  // Bit of the final token, needed by the end check below.
  int lastBit = -1;
  while (out.size() < limit) {
    // st.size() - ip cannot wrap, because every read is checked first and ip never passes
    // st.size().
    if (st.size() - ip < 4) return fail;
    uint32_t ctrl = byte(ip) | (byte(ip + 1) << 8) | (byte(ip + 2) << 16) | (byte(ip + 3) << 24);
    ip += 4;
    for (int bit = 0; bit < 32 && out.size() < limit; ++bit) {
      lastBit = bit;
      if (!(ctrl >> bit & 1)) {
        if (ip >= st.size()) return fail;
        out.push_back(st[ip++]);
        long pos = long(out.size()) - 1;
        // Literal positions are entered two bytes late, once the three bytes starting there exist;
        // last is the latest position entered or skipped.
        if (pos - 2 > last) enter(++last);
      } else {
        if (st.size() - ip < 2) return fail;
        uint32_t w = byte(ip) | (byte(ip + 1) << 8);
        ip += 2;
        size_t len = (w & 15) + 2;
        // A zero nibble selects the long form with its extra length byte.
        if (!(w & 15)) {
          if (ip >= st.size()) return fail;
          len = byte(ip++) + 18;
        }
        // The top 12 bits name the table entry that supplies the source; an unset one refuses the
        // stream.
        long from = table[w >> 4];
        if (from < 0) return fail;
        // A match past the limit fails a full decode but is cut short in a partial one.
        if (len > limit - out.size()) {
          if (full) return fail;
          len = limit - out.size();
        }
        long start = long(out.size());
        // Copying byte by byte lets the source overlap the bytes being written.
        for (size_t i = 0; i < len; ++i) out.push_back(out[size_t(from) + i]);
        if (out.size() == limit) break;  // done; a cut match may be too short to enter
        while (last < start) enter(++last);
        last = long(out.size()) - 1;
      }
    }
  }
  // Nothing may follow the last token except the control word the encoder reserves after a full
  // group: exactly 4 bytes when the last bit was 31, otherwise none.
  if (full && st.size() - ip != (lastBit == 31 ? 4u : 0u)) return fail;
  return out;
}

std::string Encode(const std::string& s) {
  // The buffer is sized by LZcompressDestLen, then trimmed to the count LZcompress returns.
  std::string out(LZcompressDestLen(int32_t(s.size())), '\0');
  int32_t n = LZcompress(s.data(), int32_t(s.size()), out.data());
  out.resize(size_t(n));
  return out;
}

// Decoded bytes, or "<fail>".
std::string DecodeStream(const std::string& stream) {
  // The announced length comes from the prefix; a negative one, or a decode that yields a
  // different count, is refused.
  int32_t L = LZdecompressDestLen(stream.data(), int32_t(stream.size()));
  if (L < 0) return "<fail>";
  std::string out(size_t(L), '\0');
  int32_t got = LZdecompress(stream.data(), int32_t(stream.size()), out.data());
  if (got != L) return "<fail>";
  return out;
}

// Cuts to exactly n bytes, so Repeat("abc", 4) is "abca".
std::string Repeat(const std::string& unit, size_t n) {
  std::string s;
  while (s.size() < n) s += unit;
  s.resize(n);
  return s;
}

std::string Bytes(int from, int to) {  // from..to inclusive
  std::string s;
  for (int i = from; i <= to; ++i) s.push_back(char(i));
  return s;
}

// A frame around a stream with correct checksums, so that only the stream is hostile.
std::string Frame(const std::string& stream, const std::string& plainForCrc = "x") {
  // Bytes 0..3 are the CRC-32C of the plain, byte 4 is 1, bytes 5..8 are the CRC-32C of the
  // stream, all little-endian; tests that expect the frame to decode pass the real plain.
  std::string f(9, '\0');
  uint32_t c = crc32c(0, plainForCrc.data(), plainForCrc.size());
  uint32_t d = crc32c(0, stream.data(), stream.size());
  for (int i = 0; i < 4; ++i) {
    f[i] = char(c >> (8 * i));
    f[5 + i] = char(d >> (8 * i));
  }
  f[4] = 1;
  return f + stream;
}

// Little-endian 16- and 32-bit fields for building streams by hand.
std::string Le16(uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

}  // namespace

TEST(LzStream, KnownAnswers) {
  std::string abc300 = Repeat("abc", 300);
  EXPECT_EQ(ToHex(Encode(abc300)), "2c01180000006162637045ff70450563");
  // 100 'q' bytes: the entry for each position is p - 1, too close to match, so 100 literals, 4
  // control words and the prefix: 2 + 16 + 100 = 118.
  EXPECT_EQ(Encode(std::string(100, 'q')).size(), 118u);
  EXPECT_EQ(Encode(Repeat("abc", 100)).size(), 13u);
  EXPECT_EQ(ToHex(Encode("x")), "01000000000078");
  EXPECT_EQ(ToHex(Encode("")), "0000");
  // 0x7FFF still fits the short prefix; 0x8000 needs the 4-byte form.
  EXPECT_EQ(ToHex(Encode(std::string(0x7FFF, 'a')).substr(0, 2)), "ff7f");
  EXPECT_EQ(ToHex(Encode(std::string(0x8000, 'a')).substr(0, 4)), "00800100");
  // 32 distinct bytes: prefix 2, control word 4, 32 literals, then the 4 zero bytes of the word
  // opened after the full group, 42 in all.
  std::string s32 = Encode(Bytes(0, 31));
  EXPECT_EQ(s32.size(), 42u);
  EXPECT_EQ(ToHex(s32.substr(38)), "00000000");
  // Both inputs are 100 bytes: the first stream is exactly as long as its input, the second one
  // byte longer; the frame tests reuse this pair.
  EXPECT_EQ(Encode(Bytes(0, 80) + Bytes(0, 18)).size(), 100u);
  EXPECT_EQ(Encode(Bytes(0, 81) + Bytes(0, 17)).size(), 101u);
  // Runs of one or two repeating values never match (the source must be 3 or more back).
  for (const std::string& unit : {std::string("a"), std::string("ab")}) {
    std::string st = Encode(Repeat(unit, 500));
    // 500 literals need 500 / 32 + 1 = 16 control words, a formula that also holds when the count
    // is a multiple of 32.
    EXPECT_EQ(st.size(), 2 + 500 + 4 * (500 / 32 + 1)) << unit;
  }
}

// The encoder's exact bytes for inputs of every kind it meets (text, binary with copies of
// earlier parts, short periods, long runs, sizes around the 4-byte prefix and group ends),
// held by the SHA-256 of each stream: any change to what it chooses shows up here.
TEST(LzStream, StreamsForFixedInputsKeepTheirBytes) {
  // The digests below hold only while this seed and the order of draws stay as they are.
  std::mt19937_64 rng(1907);
  auto words = [&](size_t n) {
    const char* w[] = {"the ", "licence ", "software ", "free ", "copy ", "of ", "and ", "program ", "\n",
                       "Licensor ", "shall ", "(c) ", "Section ", "4.", "2."};
    std::string s;
    while (s.size() < n) s += w[rng() % 15];
    s.resize(n);
    return s;
  };
  auto copies = [&](size_t n, int alphabet) {  // random runs and copies of earlier parts
    std::string s;
    while (s.size() < n) {
      if (s.size() > 300 && rng() % 2) {
        // The copy reads s while it grows, so a copy may run into its own output.
        size_t from = rng() % (s.size() - 3), len = 3 + rng() % 300;
        for (size_t k = 0; k < len && s.size() < n; ++k) s.push_back(s[from + k]);
      } else {
        for (size_t k = 0, len = rng() % 40; k < len && s.size() < n; ++k) s.push_back(char(rng() % alphabet));
      }
    }
    return s;
  };
  auto periods = [&] {  // every period 1..40, each repeated 7..300 times
    std::string s;
    for (size_t period = 1; period <= 40; ++period) {
      std::string unit(period, '\0');
      for (auto& c : unit) c = char(rng());
      s += Repeat(unit, period * (7 + rng() % 294));
    }
    return s;
  };
  auto mixed = [&](size_t n) {  // text, binary, noise and far repeats of earlier parts, interleaved
    std::string s;
    while (s.size() < n) {
      switch (rng() % 4) {
        case 0: s += words(1000 + rng() % 20000); break;
        case 1: s += copies(1000 + rng() % 20000, 256); break;
        case 2: for (size_t k = 0, len = rng() % 4000; k < len; ++k) s.push_back(char(rng())); break;
        case 3:
          if (s.size() > 10000) {
            // len is at most 5299, below the 10000 bytes required first, so from stays in range.
            size_t len = 300 + rng() % 5000, from = rng() % (s.size() - len);
            s += s.substr(from, len);
          }
          break;
      }
    }
    s.resize(n);
    return s;
  };
  struct Case {
    const char* name;
    std::string plain;
    const char* sha256;
  } cases[] = {
      {"text", words(150000), "0f394ddd513a2198848f2de2de5f474a15a976bbfd19a27dde3d8d354114e220"},
      {"text, 0x8000 bytes", words(0x8000), "e97ff8c26986962b128447429802f791d12f3373f8c925fb2486d6cdfcecfdc8"},
      {"text, 0x7fff bytes", words(0x7FFF), "8b3afd28f325ce45ad44f85e940df36e0015676a1a3ad1cb6609ad67e4676f33"},
      {"binary copies", copies(200000, 256), "17ca84474842bfd50191d411269f121b5a2a88ff298395549d48818e1286a5c9"},
      {"four-letter copies", copies(100000, 4), "187e86e355afd0692c0a22bc26876cdc95c063be5738101db9acbcf7e773583f"},
      {"periods", periods(), "fe62e059def0df7bb2d0b64b05d99ca48123ff4f40c77bcc7e476627dcde10f2"},
      {"one value", std::string(70000, 'z'), "a022294ee4ba23d6799cee5681cbf1272117fc3d3d9c3d2ffe8e51682381b6f9"},
      {"short with a long match", Bytes(0, 40) + Bytes(0, 40) + "tail", "e40b335729b2e09fd527b95e4bda97c565b8a4a196dd81b2336bebcb287f3d05"},
      {"mixed, 640 KiB", mixed(640 * 1024), "ac4fb8690de83443641fb08f00432a50349b5a81d9b9a74fae71ad160aa0d485"},
  };
  for (const auto& c : cases) {
    // Each case is checked three ways: exact bytes by digest, agreement with the reference
    // encoder, and a round trip.
    std::string st = Encode(c.plain);
    EXPECT_EQ(testsupport::HexOf(TSHA256Context::Full(st)), c.sha256) << c.name;
    EXPECT_TRUE(st == ReferenceEncode(c.plain)) << c.name;
    EXPECT_EQ(DecodeStream(st), c.plain) << c.name;
  }
}

TEST(LzFrame, KnownAnswers) {
  std::string abc300 = Repeat("abc", 300);
  std::string f = LZCompressStr(abc300, 100, false);
  // The 9-byte header followed by the same stream as the stream test's known answer.
  EXPECT_EQ(ToHex(f), "83127a7201" "2630fa23" "2c01180000006162637045ff70450563");
  EXPECT_EQ(LZDecompressStr(f), abc300);

  std::string s99 = Bytes(0, 0x62);
  // 99 distinct byte values do not compress, so the body is the plain itself with flag 0, and both
  // checksums cover the same bytes.
  std::string st = LZCompressStr(s99, 100, false);
  EXPECT_EQ(ToHex(st.substr(0, 9)), "02d5a81a0002d5a81a");
  EXPECT_EQ(st.substr(9), s99);
  EXPECT_EQ(LZDecompressStr(st), s99);

  EXPECT_EQ(LZCompressStr(Repeat("abc", 100), 100, false)[4], 1);
  EXPECT_EQ(LZCompressStr(std::string(100, 'q'), 100, false)[4], 0);  // 118-byte stream: stored
  // A stream exactly as long as its plain is kept (flag 1); one byte longer and the plain is
  // stored, so both frames are 9 + 100 = 109 bytes.
  std::string eq = LZCompressStr(Bytes(0, 80) + Bytes(0, 18), 100, false);
  EXPECT_EQ(eq[4], 1);
  EXPECT_EQ(eq.size(), 109u);
  std::string longer = LZCompressStr(Bytes(0, 81) + Bytes(0, 17), 100, false);
  EXPECT_EQ(longer[4], 0);
  EXPECT_EQ(longer.size(), 109u);

  // Empty input gives an empty frame, and both an empty frame and a header of nine zero bytes
  // decode to empty.
  EXPECT_EQ(LZCompressStr(""), "");
  EXPECT_EQ(LZDecompressStr(""), "");
  EXPECT_EQ(LZDecompressStr(std::string(9, '\0')), "");
}

TEST(LzFrame, KnownCompressedPlainIsStoredOnlyWhenAsked) {
  std::string zip = "PK\x03\x04" + Repeat("abcdefgh", 400);
  // With the third argument true, input that IsKnownCompressedFormat recognises is stored whatever
  // the size argument; with false the same input compresses.
  EXPECT_EQ(LZCompressStr(zip, 100, true)[4], 0);
  EXPECT_EQ(LZCompressStr(zip, 100000, true)[4], 0);
  EXPECT_EQ(LZCompressStr(zip, 100, false)[4], 1);
  EXPECT_EQ(LZDecompressStr(LZCompressStr(zip, 100, false)), zip);
  // 320 bytes are below the size argument 1000, so they are stored even though they would
  // compress.
  EXPECT_EQ(LZCompressStr(Repeat("abcdefgh", 40), 1000, false)[4], 0);  // below the trigger
}

TEST(LzStream, RoundTripsOverGeneratedFamiliesEqualTheReferenceEncoder) {
  std::mt19937_64 rng(2024);
  std::vector<std::string> inputs;
  // Lengths 0..12 straddle the 11 bytes the match loop needs.
  for (size_t n = 0; n <= 12; ++n) inputs.push_back(std::string(n, 'a'));
  for (size_t n = 30; n <= 34; ++n) inputs.push_back(Repeat("xyz", n));
  for (int alphabet : {2, 3, 4, 16, 256}) {
    // Sizes around the 11-byte bound, 32-token groups and the switch to the 4-byte prefix.
    for (size_t n : {size_t(5), size_t(11), size_t(12), size_t(33), size_t(100), size_t(1000), size_t(5000),
                     size_t(0x7FFE), size_t(0x7FFF), size_t(0x8000), size_t(0x8001)}) {
      std::string s(n, '\0');
      for (auto& c : s) c = char('A' + rng() % alphabet);
      inputs.push_back(s);
    }
  }
  // Every period from 1 to 40, then steps of 13 up to 300.
  for (size_t period = 1; period <= 300; period += (period < 40 ? 1 : 13)) {
    std::string unit(period, '\0');
    for (auto& c : unit) c = char(rng());
    inputs.push_back(Repeat(unit, 2000 + period));
  }
  // Text-like input with long and short repeats.
  std::string text;
  const char* words[] = {"the ", "licence ", "software ", "free ", "copy ", "of ", "and ", "program ", "\n"};
  while (text.size() < 200000) text += words[rng() % 9];
  inputs.push_back(text);
  for (const auto& s : inputs) {
    std::string st = Encode(s);
    // Output may exceed the input by at most an eighth plus 16 bytes.
    ASSERT_LE(st.size(), s.size() + s.size() / 8 + 16) << s.size();
    ASSERT_EQ(st, ReferenceEncode(s)) << "size " << s.size();
    ASSERT_EQ(DecodeStream(st), s) << "size " << s.size();
  }
}

TEST(LzStream, ProjectSourcesEncodeAsTheReferenceEncoderDoes) {
  // Real text: the project's own sources, file by file and as one stream.
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(SENTRAVALE_SOURCE_DIR) / "src"))
    if (e.is_regular_file() && (e.path().extension() == ".cpp" || e.path().extension() == ".h")) files.push_back(e.path());
  // Sorting fixes the order of the joined stream.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  std::string all;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(Encode(text), ReferenceEncode(text)) << f;
    all += text;
    // Stops once more than 1 MiB has been gathered.
    if (all.size() > (1u << 20)) break;
  }
  std::string st = Encode(all);
  ASSERT_EQ(st, ReferenceEncode(all));
  EXPECT_EQ(DecodeStream(st), all);
}

// Streams that are valid nearly everywhere: encoder output with a few bytes changed,
// inserted or removed, or cut short, so that matches name other entries, lengths change,
// control bits flip and tokens slide. The production decoder (fast and bounded paths, full
// and partial) must give what the plain one gives: the same bytes, or a refusal.
TEST(LzStream, DecoderAgreesWithThePlainDecoderOnMutatedStreams) {
  std::mt19937_64 rng(4242);
  std::vector<std::string> plains;
  std::string text;
  const char* words[] = {"alpha ", "beta ", "gamma ", "delta ", "ab", "abc", "\n", "xyzxyz", "  "};
  while (text.size() < 60000) text += words[rng() % 9];
  plains.push_back(text);
  plains.push_back(Repeat("abcdefghij", 30000));
  std::string mixed;
  while (mixed.size() < 20000) {
    if (rng() % 3 == 0) mixed += char(rng());
    else mixed += words[rng() % 9];
  }
  plains.push_back(mixed);
  std::string periods;  // sources 3..20 bytes back, and long matches
  for (size_t period = 3; periods.size() < 40000; period = period % 20 + 3) {
    std::string unit;
    for (size_t i = 0; i < period; ++i) unit += char('a' + rng() % 26);
    periods += Repeat(unit, period * (1 + rng() % 40)) + words[rng() % 9];
  }
  plains.push_back(periods);
  // Decodes into buffers of the exact size, so that a sanitizer sees any write past them.
  auto partial = [](const std::string& st, int32_t max) -> std::string {
    std::vector<char> buf(static_cast<size_t>(max));
    int32_t got = LZdecompressPartial(st.data(), int32_t(st.size()), buf.data(), max);
    if (got < 0) return "<fail>";
    EXPECT_LE(got, max);
    // min keeps the copy inside buf even if got exceeds max, which the check above already
    // reports.
    return std::string(buf.data(), size_t(std::min(got, max)));
  };
  int decoded = 0, refused = 0;
  for (int iter = 0; iter < 8000; ++iter) {
    const std::string& plain = plains[size_t(iter) % plains.size()];
    // at lies in the first half; cut is at least 20, and substr clamps a cut past the end.
    size_t at = rng() % (plain.size() / 2), cut = 20 + rng() % (plain.size() - at);
    std::string st = Encode(plain.substr(at, cut));
    int edits = 1 + int(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      // Edits start at index 4, so the length prefix stays intact and LZdecompressDestLen can
      // still read it.
      size_t pos = 4 + rng() % (st.size() - 4);  // leave the length prefix
      switch (rng() % 6) {
        case 0:
        case 1: st[pos] = char(uint8_t(st[pos]) ^ uint8_t(1u << (rng() % 8))); break;
        case 2: st[pos] = char(rng()); break;
        case 3: st.erase(pos, 1 + rng() % 3); break;
        case 4: st.insert(pos, 1 + rng() % 3, char(rng())); break;
        case 5: if (rng() % 4 == 0) st.resize(pos); break;
      }
      // A stream of 4 bytes or fewer leaves no position for another edit.
      if (st.size() <= 4) break;
    }
    std::string want = ReferenceDecode(st);
    if (want == "<fail>") ++refused;
    else ++decoded;
    int32_t L = LZdecompressDestLen(st.data(), int32_t(st.size()));
    ASSERT_GE(L, 0);
    std::vector<char> buf(static_cast<size_t>(L));
    int32_t got = LZdecompress(st.data(), int32_t(st.size()), buf.data());
    ASSERT_EQ(got < 0 ? std::string("<fail>") : std::string(buf.data(), size_t(got)), want) << "iteration " << iter;
    // A partial decode below the announced length, whether or not the whole stream holds.
    if (L > 1) {
      // max lies in 1..L-1, below the announced length, so the decode is always partial.
      int32_t max = int32_t(1 + rng() % size_t(L - 1));
      ASSERT_EQ(partial(st, max), ReferenceDecode(st, size_t(max))) << "iteration " << iter << ", max " << max;
    }
  }
  // Enough of both kinds for the comparison to mean something.
  EXPECT_GT(decoded, 500);
  EXPECT_GT(refused, 1000);
}

TEST(LzFrame, LargeRoundTripsBothDecoders) {
  std::mt19937_64 rng(77);
  std::string big(1 << 20, '\0');
  for (size_t i = 0; i < big.size();) {  // runs of random text and copies of earlier parts
    // from stays at least 300 bytes back, so copies come from far behind the write position.
    if (i > 1000 && rng() % 2) {
      size_t from = rng() % (i - 300), len = 3 + rng() % 400;
      for (size_t k = 0; k < len && i < big.size(); ++k) big[i++] = big[from + k];
    } else {
      for (size_t k = 0, len = rng() % 50; k < len && i < big.size(); ++k) big[i++] = char('a' + rng() % 20);
    }
  }
  std::string f = LZCompressStr(big, 100, false);
  ASSERT_EQ(f[4], 1);
  EXPECT_LT(f.size(), big.size() / 2);
  // The same frame through both decoder modes.
  EXPECT_EQ(AlgoLZ()->Decompress(f, false), big);
  EXPECT_EQ(AlgoLZ()->Decompress(f, true), big);
  std::string random(300000, '\0');
  for (auto& c : random) c = char(rng());
  std::string fr = LZCompressStr(random, 100, false);
  // 300000 random bytes do not compress, so the body is stored.
  EXPECT_EQ(fr[4], 0);  // incompressible: stored
  EXPECT_EQ(LZDecompressStr(fr), random);
}

TEST(LzStream, PartialDecodingStopsAtTheBound) {
  std::string s = Repeat("abcdefghij", 5000) + "tail";
  std::string st = Encode(s);
  // Bounds around the period 10, the longest match 273 and the 50004-byte input: one short, exact,
  // and beyond.
  for (int32_t max : {1, 2, 3, 9, 10, 11, 100, 273, 274, 4999, 50003, 50004, 60000}) {
    std::string out(size_t(max), '\0');
    int32_t got = LZdecompressPartial(st.data(), int32_t(st.size()), out.data(), max);
    int32_t expect = std::min<int32_t>(max, int32_t(s.size()));
    // A bound beyond the input stops at the input's 50004 bytes.
    ASSERT_EQ(got, expect) << max;
    ASSERT_EQ(out.substr(0, size_t(got)), s.substr(0, size_t(got))) << max;
  }
  // A bound of zero with no buffer decodes nothing and returns 0.
  EXPECT_EQ(LZdecompressPartial(st.data(), int32_t(st.size()), nullptr, 0), 0);
}

TEST(LzFrame, HostileFramesWithValidChecksumsGiveEmptyResults) {
  std::string good = Encode(Repeat("abc", 300));  // 2c01 18000000 616263 7045ff 704505 63
  struct Case {
    const char* name;
    std::string stream;
  } cases[] = {
      {"truncated 2-byte prefix", std::string("\x05", 1)},
      {"truncated 4-byte prefix", std::string("\x00\x80\x01", 3)},
      {"huge length, tiny body", Le16(0xFFFF) + Le16(0xFFFF) + Le32(0) + "abc"},
      {"length the body cannot produce", Le16(2000) + Le32(0x1) + Le16(0x4570) + "\xff"},
      {"unset table entry", Le16(20) + Le32(0x1) + Le16(0x1234)},
      {"match overruns the length", Le16(280) + good.substr(2)},
      {"match overruns the length by one byte", Le16(298) + good.substr(2)},
      {"short output", Le16(301) + good.substr(2)},
      {"truncated control word", Le16(3) + std::string("\0\0", 2)},
      {"truncated W", Le16(10) + Le32(0x8) + "abc" + "\x70"},
      {"truncated B", Le16(300) + Le32(0x8) + "abc" + "\x70\x45"},
      {"missing literal", good.substr(0, good.size() - 1)},
      {"extra literal", good + "d"},
      {"extra control word", good + Le32(0)},
      {"length zero with a body", Le16(0) + Le32(0) + "a"},
  };
  for (const auto& c : cases) {
    std::string frame = Frame(c.stream);
    // safe is passed to Decompress both ways, and each must give an empty result.
    for (bool safe : {false, true}) {
      std::string out = "not empty";
      AlgoLZ()->Decompress(frame.data(), int32_t(frame.size()), out, safe);
      EXPECT_EQ(out, "") << c.name << (safe ? " (safe)" : "");
    }
    std::string out(4096, '\0');
    // The partial decoder on the bare stream must not report the 300 bytes the good stream holds.
    EXPECT_NE(LZdecompressPartial(c.stream.data(), int32_t(c.stream.size()), out.data(), 4096), 300) << c.name;
  }
  // No allocation for an impossible length: the header already refuses it.
  std::string huge = Frame(Le16(0xFFFF) + Le16(0xFFFF) + std::string(40, 'a'));
  // DecompressHeader returns 0 for this length, so Decompress has no size to allocate.
  EXPECT_EQ(AlgoLZ()->DecompressHeader(huge.data(), int32_t(huge.size())), 0);
  // And the well-formed version of these frames decodes.
  std::string plain = Repeat("abc", 300);
  EXPECT_EQ(AlgoLZ()->Decompress(Frame(good, plain)), plain);
  // A group closed by its 32nd token needs the trailing control word, and nothing more.
  std::string s32 = Encode(Bytes(0, 31));
  EXPECT_EQ(DecodeStream(s32), Bytes(0, 31));
  EXPECT_EQ(DecodeStream(s32.substr(0, s32.size() - 4)), "<fail>");
}

TEST(LzFrame, FlippingAnyByteGivesAnEmptyResult) {
  std::mt19937_64 rng(9);
  std::string text;
  while (text.size() < 3000) text += "Flip one byte of this frame and nothing comes back. " + std::to_string(rng() % 50);
  std::vector<std::string> frames = {LZCompressStr(Repeat("abc", 300), 100, false), LZCompressStr(text, 100, false),
                                     LZCompressStr(Bytes(0, 0x62), 100, false)};
  for (const auto& f : frames) {
    ASSERT_EQ(LZDecompressStr(f).empty(), false);
    for (size_t i = 0; i < f.size(); ++i) {
      // Fixed masks for the lowest and highest bits and all eight, plus one random nonzero mask,
      // at every byte position.
      for (uint8_t x : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF), uint8_t(1 + rng() % 255)}) {
        std::string bad = f;
        bad[i] = char(uint8_t(bad[i]) ^ x);
        // Both the string helper and the safe decoder must return empty for each changed frame.
        ASSERT_EQ(LZDecompressStr(bad), "") << "byte " << i << " ^ " << int(x);
        ASSERT_EQ(AlgoLZ()->Decompress(bad, true), "") << "byte " << i << " ^ " << int(x);
      }
    }
  }
}

TEST(AlgoCompress, RegistryAndDuplicateId) {
  TAlgoLz* lz = AlgoLZ();
  // Id 1 resolves to the LZ singleton; id 2 has no entry.
  EXPECT_EQ(TAlgoCompress::Algo(1), lz);
  EXPECT_EQ(TAlgoCompress::Algo(2), nullptr);
  // 800 + 800 / 8 + 16, the stream bound used above, plus the 9-byte header.
  EXPECT_EQ(lz->CompressDestLen(800), 800 + 100 + 16 + 9);
  try {
    // A second object with an id already registered throws, and the first registration stays in
    // place.
    TAlgoCompress::Create<TAlgoLz>();
    FAIL() << "no error";
  } catch (const EEngineException& e) {
    EXPECT_STREQ(e.what(), "TAlgoLz.Create: AlgoID=1 already registered by TAlgoLz");
  }
  EXPECT_EQ(TAlgoCompress::Algo(1), lz);
}

TEST(AlgoCompress, StoredFrameChecks) {
  std::string plain = Bytes(0, 0x62);
  std::string f = LZCompressStr(plain, 100, false);
  // For a stored frame the header reports the plain length, 99.
  EXPECT_EQ(AlgoLZ()->DecompressHeader(f.data(), int32_t(f.size())), 99);
  // A size of 9 covers the header only, and the header reports 0.
  EXPECT_EQ(AlgoLZ()->DecompressHeader(f.data(), 9), 0);
  EXPECT_EQ(AlgoLZ()->DecompressHeader(nullptr, 100), 0);
  std::string unknownAlgo = f;
  unknownAlgo[4] = 7;
  // An unknown flag value 7 makes the header report 0.
  EXPECT_EQ(AlgoLZ()->DecompressHeader(unknownAlgo.data(), int32_t(unknownAlgo.size())), 0);
  std::string out(98, '\0');
  // Output lengths of 98 and 0 are below the plain's 99 bytes, and the body is refused.
  EXPECT_FALSE(AlgoLZ()->DecompressBody(f.data(), out.data(), int32_t(f.size()), 98));
  EXPECT_FALSE(AlgoLZ()->DecompressBody(f.data(), out.data(), int32_t(f.size()), 0));
}

TEST(IsKnownCompressedFormat, MagicsAndBounds) {
  const char* four[] = {"49492A00", "4D4D002A", "4D4D002B", "504B0304", "04224D18", "52617221", "49536328",
                        "47494638", "664C6143", "4D534346", "52494646", "774F4646", "89504E47", "FF4C5A4D",
                        "3026B275", "6D6F6F76", "5F27A889", "D7CDC69A", "A5A5A5A5", "A5A5ABA5", "5110A5AB",
                        "ABA5A5AB", "377ABCAF", "000001B7", "000001BA", "CECECECE", "D0CF11E0"};
  const char* three[] = {"1F8B08", "494433", "492049", "465753", "435753", "5A5753", "464C56", "425A68", "FFD8FF"};
  auto known = [](const std::string& s) { return IsKnownCompressedFormat(s.data(), int32_t(s.size())); };
  std::string pad = FromHex("1122334455");
  for (const char* m : four) {
    // Four-byte magics are recognised in 9 bytes; the same magics in 8 bytes are not.
    EXPECT_TRUE(known(FromHex(m) + pad)) << m;
    EXPECT_FALSE(known(FromHex(m) + pad.substr(0, 4))) << m << " (8 bytes only)";
  }
  // Three-byte magics, followed by one byte and padding.
  for (const char* m : three) EXPECT_TRUE(known(FromHex(m) + "\x01" + pad)) << m;
  // A size word, then a box tag at offset 4.
  EXPECT_TRUE(known(FromHex("00000018") + "ftyp" + "isom"));
  EXPECT_TRUE(known(FromHex("00000018") + "moov" + "xxxx"));
  // With the 01 00 00 00 marker at offset 4, this trailer is recognised and a trailer equal to the
  // first four bytes is not.
  EXPECT_TRUE(known(FromHex("AABBCCDD 01000000 AABBCCDE")));
  EXPECT_FALSE(known(FromHex("AABBCCDD 01000000 AABBCCDD")));
  // With the 01 00 00 00 marker but fewer than 12 bytes, bytes 8..11 are not read.
  EXPECT_FALSE(known(FromHex("AABBCCDD 01000000 AA")));
  EXPECT_FALSE(known("plain text, nothing special"));
  // A null pointer is rejected whatever the length.
  EXPECT_FALSE(IsKnownCompressedFormat(nullptr, 100));
}
