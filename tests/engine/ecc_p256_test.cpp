// secp256r1: published vectors (NIST CAVP, RFC 6979) and differential checks against
// OpenSSL's libcrypto.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdh.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>
#include <openssl/sha.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/cpu_features.h"
#include "engine/ecc_p256.h"
#include "engine/ecc_p256_internal.h"
#include "support/ecc_ladder.h"
#include "support/test_support.h"

using namespace engine;
using engine::p256::Bytes32;
using testsupport::FromHex;
using testsupport::HexOf;

namespace {

#ifdef SENTRAVALE_SANITIZED
// Sanitized builds run a tenth of the random cases, so every loop sized from kRounds shrinks with
// it.
constexpr int kRounds = 100;
#else
constexpr int kRounds = 1000;
#endif

// ReadCavp puts this directory in front of each relative vector file name, so the vector tests
// depend on that package being installed.
const char* kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/";

// The field prime p as unpadded hex; ModOp and Minus parse it with BN_hex2bn, so it must stay free
// of a 0x prefix.
const std::string kPHex = "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff";
// The group order n, used for scalar arithmetic and as the first out-of-range scalar, nonce, r and
// s.
const std::string kNHex = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";

// Bytes of a hex number (CAVP files drop leading zero nibbles).
std::string NumHex(const std::string& hex) { return FromHex(hex.size() % 2 ? "0" + hex : hex); }

// Turns a big-endian hex number into N bytes by padding on the left, so "0abc" ends up in the last
// two bytes. An input longer than N records a test failure and returns all zeros instead of
// cutting bytes off.
template <size_t N>
std::array<uint8_t, N> Arr(const std::string& hex) {
  std::string b = NumHex(hex);
  EXPECT_LE(b.size(), N) << hex;
  std::array<uint8_t, N> a{};
  if (b.size() <= N) std::memcpy(a.data() + N - b.size(), b.data(), b.size());
  return a;
}

// Hashes the raw bytes of msg, so callers pass FromHex output for vectors whose message is given
// in hex.
THash256 Sha256(const std::string& msg) {
  THash256 h;
  SHA256(reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), h.data());
  return h;
}

// Builds the 33-byte compressed form: 02 when y is even, 03 when y is odd, then x. For example, y
// ending in 0x...f5 gives prefix 03.
TECCPublicKey Compress(const Bytes32& x, const Bytes32& y) {
  TECCPublicKey k;
  k[0] = static_cast<uint8_t>(2 | (y[31] & 1));
  std::memcpy(k.data() + 1, x.data(), 32);
  return k;
}

// Records of a CAVP response file: "key = value" lines grouped by blank lines, within the
// bracketed section whose header starts with `section`.
std::vector<std::map<std::string, std::string>> ReadCavp(const std::string& file,
                                                          const std::string& section) {
  // A missing vector file only records a failure and leaves the stream empty, so the caller's size
  // assertion is what stops the test.
  std::ifstream in(std::string(kVectors) + file);
  EXPECT_TRUE(in.good()) << file;
  std::vector<std::map<std::string, std::string>> out;
  std::map<std::string, std::string> cur;
  bool inside = false;
  std::string line;
  // Pushes the current record only while inside the wanted section and only if it holds at least
  // one key, then always starts a fresh record.
  auto flush = [&] {
    if (inside && !cur.empty()) out.push_back(cur);
    cur.clear();
  };
  while (std::getline(in, line)) {
    // Strips the CR of CRLF files so that keys and values compare without it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      flush();
      // A header that begins with `section` opens it. Another header closes it only if it looks
      // like a curve or hash header: it contains " - " or a comma, or starts with "[P-" or "[E".
      // Any other bracketed line, such as a parameter line, keeps the current state.
      if (line.rfind(section, 0) == 0) {
        inside = true;
      } else if (line.find(" - ") != std::string::npos || line.find(',') != std::string::npos ||
                 line.rfind("[P-", 0) == 0 || line.rfind("[E", 0) == 0) {
        inside = false;
      }
      continue;
    }
    if (line.empty()) {
      flush();
      continue;
    }
    auto eq = line.find(" = ");
    // Lines without " = " are ignored. A repeated key within one record keeps its last value.
    if (eq != std::string::npos) cur[line.substr(0, eq)] = line.substr(eq + 3);
  }
  flush();
  return out;
}

// OpenSSL's P-256, the oracle.
struct Ossl {
  // The group and context are created once per Ossl and shared by every helper below, so an Ossl
  // must outlive the EC_POINTs built on its group.
  EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
  BN_CTX* ctx = BN_CTX_new();
  ~Ossl() {
    EC_GROUP_free(group);
    BN_CTX_free(ctx);
  }

  // Returns a newly allocated BIGNUM that the caller must free, or hand to a call that takes
  // ownership such as ECDSA_SIG_set0.
  static BIGNUM* Bn(const uint8_t* b, size_t n) { return BN_bin2bn(b, static_cast<int>(n), nullptr); }
  // BN_bn2binpad writes big-endian with leading zeros to a full 32 bytes, so a small value like 5
  // ends in ...0005.
  static Bytes32 Out(const BIGNUM* bn) {
    Bytes32 r{};
    BN_bn2binpad(bn, r.data(), 32);
    return r;
  }

  // The affine coordinates of a point (not at infinity).
  void Affine(const EC_POINT* point, Bytes32& x, Bytes32& y) {
    BIGNUM* bx = BN_new();
    BIGNUM* by = BN_new();
    // BN_new results are filled in place and freed again before returning; x and y get padded
    // copies.
    EC_POINT_get_affine_coordinates(group, point, bx, by, ctx);
    x = Out(bx);
    y = Out(by);
    BN_free(bx);
    BN_free(by);
  }

  // d*P (P = G when px is null); false for the point at infinity.
  bool Mul(const Bytes32& d, const Bytes32* px, const Bytes32* py, Bytes32& x, Bytes32& y) {
    BIGNUM* k = Bn(d.data(), 32);
    EC_POINT* r = EC_POINT_new(group);
    bool ok;
    if (px) {
      EC_POINT* p = EC_POINT_new(group);
      BIGNUM* bx = Bn(px->data(), 32);
      BIGNUM* by = Bn(py->data(), 32);
      EXPECT_EQ(EC_POINT_set_affine_coordinates(group, p, bx, by, ctx), 1);
      ok = EC_POINT_mul(group, r, nullptr, p, k, ctx) == 1;
      EC_POINT_free(p);
      BN_free(bx);
      BN_free(by);
    } else {
      ok = EC_POINT_mul(group, r, k, nullptr, nullptr, ctx) == 1;
    }
    // A multiple of n, such as k = 0 or k = n, yields infinity. That is reported as false so
    // callers can compare it with the engine's refusal.
    ok = ok && !EC_POINT_is_at_infinity(group, r);
    if (ok) Affine(r, x, y);
    EC_POINT_free(r);
    BN_free(k);
    return ok;
  }

  bool Decompress(const TECCPublicKey& key, Bytes32& x, Bytes32& y) {
    EC_POINT* p = EC_POINT_new(group);
    // EC_POINT_oct2point parses and checks the prefixed encoding, which makes this the reference
    // for which compressed keys are valid.
    bool ok = EC_POINT_oct2point(group, p, key.data(), key.size(), ctx) == 1;
    if (ok) Affine(p, x, y);
    EC_POINT_free(p);
    return ok;
  }

  // Either part may be null. Verification needs only the public point, and signing and ECDH need
  // only the private scalar.
  EC_KEY* Key(const TECCPublicKey* pub, const TECCPrivateKey* priv) {
    EC_KEY* k = EC_KEY_new_by_curve_name(NID_X9_62_prime256v1);
    if (priv) {
      BIGNUM* d = Bn(priv->data(), 32);
      EC_KEY_set_private_key(k, d);
      BN_free(d);
    }
    if (pub) {
      EC_POINT* p = EC_POINT_new(group);
      EXPECT_EQ(EC_POINT_oct2point(group, p, pub->data(), pub->size(), ctx), 1);
      EC_KEY_set_public_key(k, p);
      EC_POINT_free(p);
    }
    return k;
  }

  bool Verify(const TECCPublicKey& pub, const THash256& h, const TECCSignature& sig) {
    EC_KEY* k = Key(&pub, nullptr);
    ECDSA_SIG* s = ECDSA_SIG_new();
    // set0 passes ownership of both new BIGNUMs to s, so ECDSA_SIG_free releases them too. r is
    // the first 32 bytes of sig and s the last 32.
    ECDSA_SIG_set0(s, Bn(sig.data(), 32), Bn(sig.data() + 32, 32));
    int r = ECDSA_do_verify(h.data(), 32, s, k);
    ECDSA_SIG_free(s);
    EC_KEY_free(k);
    return r == 1;
  }

  TECCSignature Sign(const TECCPrivateKey& priv, const THash256& h) {
    EC_KEY* k = Key(nullptr, &priv);
    // OpenSSL picks its own random nonce, so repeated calls give different signatures for the same
    // key and hash.
    ECDSA_SIG* s = ECDSA_do_sign(h.data(), 32, k);
    TECCSignature sig{};
    Bytes32 r = Out(ECDSA_SIG_get0_r(s)), ss = Out(ECDSA_SIG_get0_s(s));
    std::memcpy(sig.data(), r.data(), 32);
    std::memcpy(sig.data() + 32, ss.data(), 32);
    ECDSA_SIG_free(s);
    EC_KEY_free(k);
    return sig;
  }

  THash256 Ecdh(const TECCPublicKey& pub, const TECCPrivateKey& priv) {
    EC_KEY* k = Key(nullptr, &priv);
    EC_POINT* p = EC_POINT_new(group);
    EXPECT_EQ(EC_POINT_oct2point(group, p, pub.data(), pub.size(), ctx), 1);
    THash256 out{};
    // With no KDF, ECDH_compute_key writes the raw 32-byte x-coordinate of d times the peer point.
    // That is what ecdh_shared_secret is compared against.
    EXPECT_EQ(ECDH_compute_key(out.data(), out.size(), p, k, nullptr), 32);
    EC_POINT_free(p);
    EC_KEY_free(k);
    return out;
  }

  // (a op b) mod m with BN.
  Bytes32 ModOp(char op, const Bytes32& a, const Bytes32& b, const std::string& mhex) {
    BIGNUM* m = nullptr;
    // m is parsed from hex on each call, and every result comes out padded to 32 bytes through
    // Out.
    BN_hex2bn(&m, mhex.c_str());
    BIGNUM* x = Bn(a.data(), 32);
    BIGNUM* y = Bn(b.data(), 32);
    BIGNUM* r = BN_new();
    switch (op) {
      case '*': BN_mod_mul(r, x, y, m, ctx); break;
      case '+': BN_mod_add(r, x, y, m, ctx); break;
      case '-': BN_mod_sub(r, x, y, m, ctx); break;
      // 'i' ignores b. It reduces a mod m first, then maps a zero residue to 0, because it has no
      // inverse. So both 0 and m itself expect 0.
      case 'i':
        BN_nnmod(x, x, m, ctx);
        if (BN_is_zero(x)) BN_zero(r);
        else BN_mod_inverse(r, x, m, ctx);
        break;
    }
    Bytes32 out = Out(r);
    BN_free(m);
    BN_free(x);
    BN_free(y);
    BN_free(r);
    return out;
  }
};

// The seed is fixed, so the random cases are the same on every run and a failure can be
// reproduced. Each 64-bit output is copied in host byte order.
struct Rng {
  std::mt19937_64 gen{20240613};
  Bytes32 Bytes() {
    Bytes32 b;
    for (size_t i = 0; i < 32; i += 8) {
      uint64_t v = gen();
      std::memcpy(b.data() + i, &v, 8);
    }
    return b;
  }
};

// Bytes32 of a small integer, or of m - small.
Bytes32 Small(uint64_t v) {
  Bytes32 b{};
  // Only the low eight bytes are set, big-endian. For example, v = 0x0102 gives b[31] = 0x02 and
  // b[30] = 0x01.
  for (int i = 31; i >= 24; --i, v >>= 8) b[i] = static_cast<uint8_t>(v);
  return b;
}
// Returns m - v as 32 bytes. Minus(m, 0) is m itself, which the tests use as the smallest value
// outside the range.
Bytes32 Minus(const std::string& mhex, uint64_t v) {
  Ossl o;
  BIGNUM* m = nullptr;
  BN_hex2bn(&m, mhex.c_str());
  BN_sub_word(m, v);
  Bytes32 r = Ossl::Out(m);
  BN_free(m);
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Field and scalar arithmetic

static void CheckArithmetic(int rounds) {
  Ossl o;
  Rng rng;
  Bytes32 ones;
  ones.fill(0xff);
  Bytes32 top{};
  top[0] = 0x80;
  // Ten edge values: 0 to 3, p - 1, p, n - 1, n, 2^256 - 1 and 2^255. Inputs at or above the
  // modulus check that the engine accepts unreduced 256-bit operands.
  std::vector<Bytes32> edge = {Small(0), Small(1), Small(2), Small(3), Minus(kPHex, 1),
                               Minus(kPHex, 0), Minus(kNHex, 1), Minus(kNHex, 0), ones, top};
  // Edge values in every pair, then random pairs (the products are far from reduced).
  std::vector<std::pair<Bytes32, Bytes32>> cases;
  // 10 x 10 = 100 edge pairs run in both orders before the random pairs.
  for (auto& a : edge)
    for (auto& b : edge) cases.push_back({a, b});
  // Random 256-bit operands are mostly at or above p and n, so each operation must also reduce its
  // inputs.
  for (int i = 0; i < rounds; ++i) cases.push_back({rng.Bytes(), rng.Bytes()});
  for (auto& [a, b] : cases) {
    SCOPED_TRACE(HexOf(a) + " " + HexOf(b));
    // FieldSqr is checked against a*a, while ScalarMul and ScalarAdd use n as the modulus.
    ASSERT_EQ(p256::FieldMul(a, b), o.ModOp('*', a, b, kPHex));
    ASSERT_EQ(p256::FieldAdd(a, b), o.ModOp('+', a, b, kPHex));
    ASSERT_EQ(p256::FieldSub(a, b), o.ModOp('-', a, b, kPHex));
    ASSERT_EQ(p256::FieldSqr(a), o.ModOp('*', a, a, kPHex));
    ASSERT_EQ(p256::ScalarMul(a, b), o.ModOp('*', a, b, kNHex));
    ASSERT_EQ(p256::ScalarAdd(a, b), o.ModOp('+', a, b, kNHex));
  }
  // Runs the ten edge values and then rounds/10 random values, for example 10 + 100 = 110
  // inversions when rounds is 1000. Zero and p expect 0 from FieldInv, and zero and n expect 0
  // from ScalarInv.
  for (size_t i = 0; i < edge.size() + rounds / 10; ++i) {
    Bytes32 a = i < edge.size() ? edge[i] : rng.Bytes();
    SCOPED_TRACE(HexOf(a));
    ASSERT_EQ(p256::FieldInv(a), o.ModOp('i', a, a, kPHex));
    ASSERT_EQ(p256::ScalarInv(a), o.ModOp('i', a, a, kNHex));
  }
}

// Runs the 1000 (or 100) random rounds on whichever field code the processor selects.
TEST(EccP256Arithmetic, FieldAndScalarOpsMatchBignum) { CheckArithmetic(kRounds); }

// The same, and the four operations, with the portable field code in place of the
// processor-specific one.
TEST(EccP256Arithmetic, PortablePathMatchesBignumAndOpenssl) {
  ForcePortablePathsForTests(true);
  CheckArithmetic(kRounds / 4);
  Ossl o;
  // Each of 20 rounds checks key generation as d*G, ECDH against OpenSSL, and signatures crossed
  // in both directions.
  for (int i = 0; i < 20; ++i) {
    TECCPublicKey pa, pb;
    TECCPrivateKey da, db;
    ASSERT_TRUE(ecc_make_key(pa, da));
    ASSERT_TRUE(ecc_make_key(pb, db));
    Bytes32 x, y;
    ASSERT_TRUE(o.Mul(da, nullptr, nullptr, x, y));
    // The engine's public key must be the compressed form of OpenSSL's da*G.
    ASSERT_EQ(pa, Compress(x, y));
    THash256 s;
    ASSERT_TRUE(ecdh_shared_secret(pb, da, s));
    ASSERT_EQ(s, o.Ecdh(pb, da));
    THash256 h = Sha256(std::to_string(i));
    TECCSignature sig;
    ASSERT_TRUE(ecdsa_sign(da, h, sig));
    ASSERT_TRUE(o.Verify(pa, h, sig));
    ASSERT_TRUE(ecdsa_verify(pa, h, o.Sign(da, h)));
  }
  ForcePortablePathsForTests(false);
}

// ---------------------------------------------------------------------------------------
// Scalar multiplications

TEST(EccP256Points, AllThreeMultiplicationsMatchOpensslOnEdgeAndRandomScalars) {
  Ossl o;
  Rng rng;
  // Small scalars and n minus small values hit the ends of the window tables and the ladder. n - 1
  // gives -G.
  std::vector<Bytes32> scalars = {Small(1),          Small(2),          Small(3),
                                  Small(4),          Small(31),         Small(32),
                                  Small(33),         Small(64),         Minus(kNHex, 1),
                                  Minus(kNHex, 2),   Minus(kNHex, 3),   Minus(kNHex, 4),
                                  Minus(kNHex, 32),  Minus(kNHex, 33)};
  // Scalars with long runs of signed digits, and (n - 1)/2, (n + 1)/2, which meet the
  // ladder's half-way points.
  Bytes32 ones;
  ones.fill(0xff);
  // Adding 0 mod n just reduces the all-ones value, giving 2^256 - 1 mod n.
  scalars.push_back(o.ModOp('+', ones, Small(0), kNHex));  // 2^256 - 1 mod n
  Bytes32 pattern;
  // Alternating 0xf8, 0x10 bytes form long runs of set and clear bits.
  for (size_t i = 0; i < 32; ++i) pattern[i] = static_cast<uint8_t>(i % 2 ? 0x10 : 0xf8);
  scalars.push_back(pattern);
  // Multiplying (n - 1) by the inverse of 2 mod n gives exactly (n - 1)/2, because n - 1 is even.
  // The next line adds 1 to get (n + 1)/2.
  Bytes32 half = o.ModOp('*', Minus(kNHex, 1), o.ModOp('i', Small(2), Small(2), kNHex), kNHex);
  scalars.push_back(half);
  scalars.push_back(o.ModOp('+', half, Small(1), kNHex));
  for (int i = 0; i < kRounds / 4; ++i) scalars.push_back(rng.Bytes());
  // Base points: G, a random point, and the two points whose X is 0.
  Bytes32 gx, gy, rx, ry;
  // 1*G gives the affine generator, so no curve constants have to be written out here.
  ASSERT_TRUE(o.Mul(Small(1), nullptr, nullptr, gx, gy));
  ASSERT_TRUE(o.Mul(rng.Bytes(), nullptr, nullptr, rx, ry));
  TECCPublicKey zero_x{};
  zero_x[0] = 2;
  Bytes32 zx, zy;
  ASSERT_TRUE(p256::ecc_point_decompress(zero_x, zx, zy));
  std::vector<std::pair<Bytes32, Bytes32>> bases = {{gx, gy}, {rx, ry}, {zx, zy}};
  bases.push_back({zx, o.ModOp('-', Small(0), zy, kPHex)});
  // Every scalar is compared on G through BaseMul and on each of the four bases through both
  // WindowMul and the reference ladder.
  for (auto& k : scalars) {
    SCOPED_TRACE(HexOf(k));
    Bytes32 ex, ey, x, y;
    ASSERT_TRUE(o.Mul(k, nullptr, nullptr, ex, ey));
    ASSERT_TRUE(p256::BaseMul(k, x, y));
    EXPECT_EQ(HexOf(x), HexOf(ex));
    EXPECT_EQ(HexOf(y), HexOf(ey));
    for (auto& [px, py] : bases) {
      ASSERT_TRUE(o.Mul(k, &px, &py, ex, ey));
      ASSERT_TRUE(p256::WindowMul(px, py, k, x, y));
      EXPECT_EQ(HexOf(x), HexOf(ex)) << HexOf(px);
      EXPECT_EQ(HexOf(y), HexOf(ey)) << HexOf(px);
      ASSERT_TRUE(ecc_oracle::LadderMul(px, py, k, x, y));
      EXPECT_EQ(HexOf(x), HexOf(ex)) << HexOf(px);
      EXPECT_EQ(HexOf(y), HexOf(ey)) << HexOf(px);
    }
  }
  Bytes32 x, y;
  // Scalars 0 and n both give the point at infinity, and each multiplication path must report that
  // as false.
  EXPECT_FALSE(p256::BaseMul(Small(0), x, y));
  EXPECT_FALSE(p256::BaseMul(Minus(kNHex, 0), x, y));
  EXPECT_FALSE(ecc_oracle::LadderMul(gx, gy, Small(0), x, y));
  EXPECT_FALSE(p256::WindowMul(gx, gy, Minus(kNHex, 0), x, y));
}

// ---------------------------------------------------------------------------------------
// Public keys

TEST(EccP256Keys, DecompressionAgreesWithOpensslAndRefusesInvalidKeys) {
  Ossl o;
  Rng rng;
  int refused = 0;
  for (int i = 0; i < kRounds; ++i) {
    TECCPublicKey key;
    // Prefixes alternate between 02 and 03 as i goes from even to odd, so both parities of y are
    // covered.
    key[0] = static_cast<uint8_t>(2 + (i & 1));
    Bytes32 x = rng.Bytes();
    std::memcpy(key.data() + 1, x.data(), 32);
    Bytes32 ox, oy, mx, my;
    bool theirs = o.Decompress(key, ox, oy);
    bool ours = p256::ecc_point_decompress(key, mx, my);
    // The engine must accept exactly the X values OpenSSL accepts and give the same y.
    ASSERT_EQ(ours, theirs) << HexOf(key);
    if (ours) {
      EXPECT_EQ(mx, ox);
      EXPECT_EQ(my, oy);
    } else {
      ++refused;
    }
  }
  // About half of all X values have no point, so refusing more than a quarter shows that refusal
  // really happens. It is a loose bound that the fixed seed makes stable.
  EXPECT_GT(refused, kRounds / 4);  // about half of all X have no point
  Bytes32 x, y;
  // X = p (and X = 2^256 - 1) lie outside the field; prefixes other than 02/03 are refused.
  TECCPublicKey key = Arr<33>("02" + kPHex);
  EXPECT_FALSE(p256::ecc_point_decompress(key, x, y));
  // An all-f X is at or above p, so it must be refused whichever prefix is used.
  key = Arr<33>("03" + std::string(64, 'f'));
  EXPECT_FALSE(p256::ecc_point_decompress(key, x, y));
  TECCPublicKey g = Arr<33>("036b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296");
  // Decompressing this prefix-03 key must give exactly the odd y below. The same X is then reused
  // with every invalid prefix.
  ASSERT_TRUE(p256::ecc_point_decompress(g, x, y));
  EXPECT_EQ(HexOf(y), "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5");
  const uint8_t badPrefixes[] = {0, 1, 4, 5, 6, 0xff};
  for (uint8_t prefix : badPrefixes) {
    g[0] = prefix;
    EXPECT_FALSE(p256::ecc_point_decompress(g, x, y)) << int(prefix);
  }
  // X = 0 is a point of the curve (b is a square) and is accepted.
  TECCPublicKey zero{};
  zero[0] = 3;
  EXPECT_TRUE(p256::ecc_point_decompress(zero, x, y));
  EXPECT_TRUE(o.Decompress(zero, x, y));
}

TEST(EccP256Keys, PublishedPublicKeyValidation) {
  // Each record in the section gives Qx, Qy and a Result starting with P or F.
  auto recs = ReadCavp("ECDSA/FIPS_186-3/PKV.rsp", "[P-256]");
  ASSERT_GT(recs.size(), 5u);
  for (auto& r : recs) {
    SCOPED_TRACE(r["Qx"] + " " + r["Qy"]);
    std::string qx = NumHex(r["Qx"]), qy = NumHex(r["Qy"]);
    bool valid = false;
    // A coordinate wider than 32 bytes cannot be a field element, so the record counts as invalid
    // without calling the engine.
    if (qx.size() <= 32 && qy.size() <= 32) {
      Bytes32 x = Arr<32>(r["Qx"]), y = Arr<32>(r["Qy"]), dx, dy;
      // A round trip through the compressed form catches both coordinates of p or more and points
      // off the curve. Either decompression fails, or it gives back a different x or y.
      valid = p256::ecc_point_decompress(Compress(x, y), dx, dy) && dx == x && dy == y;
    }
    EXPECT_EQ(valid, r["Result"][0] == 'P');
  }
}

TEST(EccP256Keys, GeneratedKeysAreValidAndMatchOpenssl) {
  Ossl o;
  Bytes32 n = Minus(kNHex, 0);
  for (int i = 0; i < kRounds; ++i) {
    TECCPublicKey pub;
    TECCPrivateKey priv;
    ASSERT_TRUE(ecc_make_key(pub, priv));
    ASSERT_TRUE(pub[0] == 2 || pub[0] == 3);
    // The private key must be nonzero and, compared as big-endian bytes, below n.
    ASSERT_NE(priv, TECCPrivateKey{});
    ASSERT_LT(std::memcmp(priv.data(), n.data(), 32), 0);
    Bytes32 x, y;
    ASSERT_TRUE(o.Mul(priv, nullptr, nullptr, x, y));
    ASSERT_EQ(HexOf(pub), HexOf(Compress(x, y)));
  }
}

// ---------------------------------------------------------------------------------------
// ECDH

TEST(EccP256Ecdh, PublishedZZOnlyVectors) {
  auto recs = ReadCavp("ECDH/KASValidityTest_ECCStaticUnified_NOKC_ZZOnly_init.fax", "[EC - SHA256]");
  // The section holds exactly 30 records. Records without a dsIUT key are skipped.
  ASSERT_EQ(recs.size(), 30u);
  int passes = 0;
  for (auto& r : recs) {
    if (!r.count("dsIUT")) continue;
    SCOPED_TRACE(r["COUNT"] + " " + r["Result"]);
    auto key_of = [&](const std::string& px, const std::string& py, TECCPublicKey& key) {
      Bytes32 x = Arr<32>(r[px]), y = Arr<32>(r[py]), dx, dy;
      key = Compress(x, y);
      return p256::ecc_point_decompress(key, dx, dy) && dx == x && dy == y;
    };
    TECCPublicKey cavs, iut;
    // The record passes only if both public keys round-trip, the shared secret equals Z, and
    // dsIUT*G is the stated IUT key. Any failure must match a Result of F.
    bool ok = key_of("QsCAVSx", "QsCAVSy", cavs) && key_of("QsIUTx", "QsIUTy", iut);
    TECCPrivateKey d_iut = Arr<32>(r["dsIUT"]), d_cavs = Arr<32>(r["dsCAVS"]);
    THash256 z = Arr<32>(r["Z"]), s1{}, s2{};
    if (ok) {
      ok = ecdh_shared_secret(cavs, d_iut, s1) && s1 == z;
      Bytes32 x, y;
      ok = ok && p256::BaseMul(d_iut, x, y) && Compress(x, y) == iut;
    }
    bool expect = r["Result"][0] == 'P';
    EXPECT_EQ(ok, expect);
    if (expect) {
      ++passes;
      // For passing records the other side's computation must give the same Z, which checks
      // symmetry on published data.
      ASSERT_TRUE(ecdh_shared_secret(iut, d_cavs, s2));
      EXPECT_EQ(s2, z);
    }
  }
  // At least ten passing records guard against the whole file being read as failures.
  EXPECT_GE(passes, 10);
}

TEST(EccP256Ecdh, BothWaysMatchOpenssl) {
  Ossl o;
  for (int i = 0; i < kRounds; ++i) {
    TECCPublicKey pa, pb;
    TECCPrivateKey da, db;
    ASSERT_TRUE(ecc_make_key(pa, da));
    ASSERT_TRUE(ecc_make_key(pb, db));
    THash256 ab, ba;
    ASSERT_TRUE(ecdh_shared_secret(pb, da, ab));
    ASSERT_TRUE(ecdh_shared_secret(pa, db, ba));
    // Both parties must derive the same 32 bytes, and those bytes must match OpenSSL's raw
    // X-coordinate secret.
    ASSERT_EQ(ab, ba);
    ASSERT_EQ(HexOf(ab), HexOf(o.Ecdh(pb, da)));
  }
}

TEST(EccP256Ecdh, EdgeKeysAndInvalidInput) {
  Ossl o;
  TECCPublicKey peer;
  TECCPrivateKey unused;
  ASSERT_TRUE(ecc_make_key(peer, unused));
  // Private keys 1, 2, n-2, n-1 and the peer points with X = 0.
  TECCPublicKey zero_x{};
  zero_x[0] = 2;
  for (const TECCPublicKey& pub : {peer, zero_x}) {
    // The smallest and largest valid private keys, tried against both a random peer and the x = 0
    // point.
    for (const Bytes32& d : {Small(1), Small(2), Minus(kNHex, 2), Minus(kNHex, 1)}) {
      THash256 s;
      ASSERT_TRUE(ecdh_shared_secret(pub, d, s)) << HexOf(d);
      EXPECT_EQ(HexOf(s), HexOf(o.Ecdh(pub, d))) << HexOf(d);
    }
  }
  THash256 s;
  // The secret is filled with 0x55 first, so the equality check below proves that the failing call
  // cleared it.
  s.fill(0x55);
  // A zero private key (or n) gives the point at infinity: false, secret zeroed.
  EXPECT_FALSE(ecdh_shared_secret(peer, TECCPrivateKey{}, s));
  EXPECT_EQ(s, THash256{});
  EXPECT_FALSE(ecdh_shared_secret(peer, Minus(kNHex, 0), s));
  // Invalid peer keys are refused.
  TECCPublicKey bad = peer;
  bad[0] = 4;
  EXPECT_FALSE(ecdh_shared_secret(bad, Small(5), s));
  bad = Arr<33>("02" + kPHex);
  EXPECT_FALSE(ecdh_shared_secret(bad, Small(5), s));
  // An X without a point: find one.
  bad = peer;
  Bytes32 x, y;
  // Changes the last byte of X until decompression fails. The first pass tests the unchanged valid
  // key, and then bytes 0, 1, ... are tried. Since about half of all X values fail, the loop ends
  // after a few tries.
  for (int i = 0; p256::ecc_point_decompress(bad, x, y); ++i) bad[32] = static_cast<uint8_t>(i);
  EXPECT_FALSE(ecdh_shared_secret(bad, Small(5), s));
}

// ---------------------------------------------------------------------------------------
// ECDSA

TEST(EccP256Ecdsa, PublishedSigGenVectorsWithGivenNonce) {
  auto recs = ReadCavp("ECDSA/FIPS_186-3/SigGen.txt", "[P-256,SHA-256]");
  // 15 records. With the given nonce k, signing is deterministic, so R||S must match byte for
  // byte.
  ASSERT_EQ(recs.size(), 15u);
  for (auto& r : recs) {
    SCOPED_TRACE(r["d"]);
    THash256 h = Sha256(FromHex(r["Msg"]));
    TECCPrivateKey d = Arr<32>(r["d"]);
    TECCSignature sig;
    ASSERT_TRUE(p256::ecdsa_sign_with_nonce(d, h, Arr<32>(r["k"]), sig));
    EXPECT_EQ(HexOf(sig), r["R"] + r["S"]);
    TECCPublicKey pub = Compress(Arr<32>(r["Qx"]), Arr<32>(r["Qy"]));
    Bytes32 x, y;
    ASSERT_TRUE(p256::BaseMul(d, x, y));
    // The vector's Q must equal d*G computed by the engine, which checks the key pair before
    // verifying.
    EXPECT_EQ(Compress(x, y), pub);
    EXPECT_TRUE(ecdsa_verify(pub, h, sig));
  }
}

TEST(EccP256Ecdsa, PublishedSigVerVectors) {
  auto recs = ReadCavp("ECDSA/FIPS_186-3/SigVer.rsp", "[P-256,SHA-256]");
  // A record passes only if its key round-trips through decompression and the signature verifies.
  // This must agree with P or F.
  ASSERT_EQ(recs.size(), 15u);
  for (auto& r : recs) {
    SCOPED_TRACE(r["Result"]);
    THash256 h = Sha256(FromHex(r["Msg"]));
    TECCSignature sig = Arr<64>(r["R"] + r["S"]);
    Bytes32 x = Arr<32>(r["Qx"]), y = Arr<32>(r["Qy"]), dx, dy;
    TECCPublicKey pub = Compress(x, y);
    bool same_point = p256::ecc_point_decompress(pub, dx, dy) && dx == x && dy == y;
    bool ok = same_point && ecdsa_verify(pub, h, sig);
    EXPECT_EQ(ok, r["Result"][0] == 'P');
  }
}

TEST(EccP256Ecdsa, Rfc6979Sample) {
  // RFC 6979 A.2.5, P-256 with SHA-256.
  TECCPrivateKey d = Arr<32>("c9a293c34be6be57c3a75dc1d94913f4a5d50efee38e74ddc832cdeb8799b990");
  // The matching public key in compressed form, so verification can be checked without a
  // multiplication here.
  TECCPublicKey pub = Arr<33>("0360fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6");
  struct {
    const char* msg;
    const char* k;
    const char* rs;
  } cases[] = {
      {"sample", "a6e3c57dd01abe90086538398355dd4c3b17aa873382b0f24d6129493d8aad60",
       "efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716"
       "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8"},
      {"test", "d16b6ae827f17175e040871a1c7ec3500192c4c92677336ec2537acaee0008e0",
       "f1abb023518351cd71d881567b1ea663ed3efcf6c5132b354f28d3b0b7d38367"
       "019f4113742a2b14bd25926b49c649155f267e60d3814b4c0cc84250e46f0083"},
  };
  for (auto& c : cases) {
    THash256 h = Sha256(c.msg);
    TECCSignature sig;
    // Fixed nonces make the expected r||s exact. The outputs are then verified under the public
    // key.
    ASSERT_TRUE(p256::ecdsa_sign_with_nonce(d, h, Arr<32>(c.k), sig));
    EXPECT_EQ(HexOf(sig), c.rs);
    EXPECT_TRUE(ecdsa_verify(pub, h, sig));
  }
}

TEST(EccP256Ecdsa, SignaturesCrossVerifyWithOpenssl) {
  Ossl o;
  Rng rng;
  THash256 ff;
  ff.fill(0xff);
  THash256 n = Minus(kNHex, 0);
  THash256 n1 = Minus(kNHex, 1);
  THash256 big = n;
  // n ends in byte 0x51; adding 5 gives 0x56 with no carry, so big is n + 5, which is still below
  // 2^256.
  big[31] += 5;  // between n and 2^256
  for (int i = 0; i < kRounds; ++i) {
    TECCPublicKey pub;
    TECCPrivateKey priv;
    ASSERT_TRUE(ecc_make_key(pub, priv));
    // The first five hashes are all ones, n, n - 1, n + 5 and zero, which test reducing the hash
    // mod n. The rest are random.
    THash256 h = i == 0 ? ff : i == 1 ? n : i == 2 ? n1 : i == 3 ? big : i == 4 ? THash256{}
                                                                            : rng.Bytes();
    SCOPED_TRACE(HexOf(h));
    TECCSignature ours;
    ASSERT_TRUE(ecdsa_sign(priv, h, ours));
    ASSERT_TRUE(o.Verify(pub, h, ours));
    ASSERT_TRUE(ecdsa_verify(pub, h, ours));
    // OpenSSL signs with its own nonce, and the engine must accept that signature.
    TECCSignature theirs = o.Sign(priv, h);
    ASSERT_TRUE(ecdsa_verify(pub, h, theirs));
  }
}

TEST(EccP256Ecdsa, RejectsAlteredAndOutOfRangeSignatures) {
  TECCPublicKey pub;
  TECCPrivateKey priv;
  ASSERT_TRUE(ecc_make_key(pub, priv));
  THash256 h = Sha256("message");
  TECCSignature a, b;
  ASSERT_TRUE(ecdsa_sign(priv, h, a));
  ASSERT_TRUE(ecdsa_sign(priv, h, b));
  // Two signatures of the same hash differ because each call draws its own nonce. Both are valid.
  EXPECT_NE(a, b);  // fresh nonce each time
  EXPECT_TRUE(ecdsa_verify(pub, h, b));
  for (int bit : {0, 7, 100, 255}) {
    THash256 h2 = h;
    // Bit b flips mask 1 << (b % 8) in byte b / 8, so bit 0 is the lowest bit of the first byte
    // and bit 255 the highest bit of the last byte.
    h2[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
    EXPECT_FALSE(ecdsa_verify(pub, h2, a)) << bit;
  }
  // Bits 0 and 255 fall in r, and bits 256 and 511 fall in s.
  for (int bit : {0, 255, 256, 511}) {
    TECCSignature s2 = a;
    s2[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
    EXPECT_FALSE(ecdsa_verify(pub, h, s2)) << bit;
  }
  // r or s equal to 0 or n, or above n.
  Bytes32 r(Bytes32{}), s(Bytes32{});
  std::memcpy(r.data(), a.data(), 32);
  std::memcpy(s.data(), a.data() + 32, 32);
  Bytes32 n = Minus(kNHex, 0), ones;
  ones.fill(0xff);
  // r or s set to zero, to n or to all ones must each be refused before any point arithmetic.
  for (auto [rr, ss] : std::vector<std::pair<Bytes32, Bytes32>>{
           {Bytes32{}, s}, {r, Bytes32{}}, {n, s}, {r, n}, {ones, s}, {r, ones}}) {
    TECCSignature bad;
    std::memcpy(bad.data(), rr.data(), 32);
    std::memcpy(bad.data() + 32, ss.data(), 32);
    EXPECT_FALSE(ecdsa_verify(pub, h, bad));
  }
  // (r, n - s) is the other valid signature; r + n does not fit.
  TECCPublicKey other = pub;
  // Toggling 02 and 03 gives the point with the same x and negated y, under which signature a must
  // fail.
  other[0] ^= 1;  // the negated key
  EXPECT_FALSE(ecdsa_verify(other, h, a));
  TECCPublicKey invalid = pub;
  invalid[0] = 4;
  EXPECT_FALSE(ecdsa_verify(invalid, h, a));
  // Nonces outside 1..n-1 are refused by the fixed-nonce entry.
  TECCSignature sig;
  // Nonces 0 and n are refused, while n - 1 is the largest one accepted and gives a valid
  // signature.
  EXPECT_FALSE(p256::ecdsa_sign_with_nonce(priv, h, Bytes32{}, sig));
  EXPECT_FALSE(p256::ecdsa_sign_with_nonce(priv, h, n, sig));
  EXPECT_TRUE(p256::ecdsa_sign_with_nonce(priv, h, Minus(kNHex, 1), sig));
  EXPECT_TRUE(ecdsa_verify(pub, h, sig));
}

TEST(EccP256Ecdsa, VerifiesWhenTheSumsXIsAtLeastN) {
  // r is x(u1*G + u2*Q) mod n; for x in [n, p) that is x - n. Build such a case: take a
  // point R with x = n + t, pick s and e, and solve for the key Q = (s*R - e*G)/r.
  Ossl o;
  Rng rng;
  int built = 0;
  // Tries t = 1, 2, ... up to 63 until three cases are built. x = n + t is below p, so the modular
  // addition is a plain sum.
  for (uint64_t t = 1; built < 3 && t < 64; ++t) {
    Bytes32 x = o.ModOp('+', Minus(kNHex, 0), Small(t), kPHex);
    TECCPublicKey rkey = Compress(x, Small(0));
    Bytes32 rx, ry;
    // The prefix 02 built from y = 0 asks for the even-y point with x = n + t. X values with no
    // point are skipped.
    if (!o.Decompress(rkey, rx, ry)) continue;  // no point with this x
    // s is a random value reduced mod n by multiplying by 1, and r is t, which is x(R) mod n.
    Bytes32 r = Small(t), s = o.ModOp('*', rng.Bytes(), Small(1), kNHex);
    THash256 e = rng.Bytes();
    Bytes32 rinv = o.ModOp('i', r, r, kNHex);
    Bytes32 a = o.ModOp('*', s, rinv, kNHex);                                    // s/r
    Bytes32 b = o.ModOp('-', Small(0), o.ModOp('*', e, rinv, kNHex), kNHex);    // -e/r
    EC_POINT* rp = EC_POINT_new(o.group);
    EC_POINT* q = EC_POINT_new(o.group);
    BIGNUM* bx = Ossl::Bn(rx.data(), 32);
    BIGNUM* by = Ossl::Bn(ry.data(), 32);
    BIGNUM* ba = Ossl::Bn(a.data(), 32);
    BIGNUM* bb = Ossl::Bn(b.data(), 32);
    ASSERT_EQ(EC_POINT_set_affine_coordinates(o.group, rp, bx, by, o.ctx), 1);
    // EC_POINT_mul computes b*G + a*R, so Q = (s*R - e*G)/r. Verification forms u1 = e/s and u2 =
    // r/s, and u1*G + u2*Q = R, whose x is n + t and reduces to r = t.
    ASSERT_EQ(EC_POINT_mul(o.group, q, bb, rp, ba, o.ctx), 1);
    TECCPublicKey qkey;
    ASSERT_EQ(EC_POINT_point2oct(o.group, q, POINT_CONVERSION_COMPRESSED, qkey.data(), 33, o.ctx), 33u);
    TECCSignature sig;
    std::memcpy(sig.data(), r.data(), 32);
    std::memcpy(sig.data() + 32, s.data(), 32);
    EXPECT_TRUE(o.Verify(qkey, e, sig));
    EXPECT_TRUE(ecdsa_verify(qkey, e, sig)) << t;
    // A neighbouring r does not match.
    sig[31] ^= 1;
    EXPECT_FALSE(ecdsa_verify(qkey, e, sig));
    for (auto* bn : {bx, by, ba, bb}) BN_free(bn);
    EC_POINT_free(rp);
    EC_POINT_free(q);
    ++built;
  }
  // Exactly three cases must be built; fewer would mean the t loop found too few X values with a
  // point.
  EXPECT_EQ(built, 3);
}
