#pragma once
// AES in the block modes CBC, CFB (128-bit segments), OFB and CTR, with PKCS#7 padding and
// an optional random IV written in front of the cipher text.
//
// Rules every mode shares:
// - each Encrypt/Decrypt call starts again from IV: two calls never chain into each other;
// - input and output may be the same buffer;
// - a trailing partial block (Count mod 16 bytes) is XORed with E(CV), CV being the chaining
//   value reached after the whole blocks (the IV when there were none); in CTR the trailing
//   bytes use E(counter block) like a whole block would;
// - CTR counts in bytes 0..7 of the counter block, read big-endian (a carry out of byte 0
//   is dropped); bytes 8..15 never change; the first block uses the IV itself.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/aes.h"
#include "engine/hash_types.h"

namespace engine {

class TAESAbstract;

// A class reference to a concrete cipher class: callers pick the mode with it and create
// ciphers through it (TAESCFB::Class(), TAESCBC::Class(), ...). Keeps a view of its name,
// not a copy: the name must outlive it (the classes pass their constant kName).
class TAESAbstractClass {
 public:
  using Factory = std::unique_ptr<TAESAbstract> (*)(const void* aKey, uint32_t aKeySize);

  constexpr TAESAbstractClass(std::string_view name, Factory factory) : name_(name), factory_(factory) {}

  std::string_view ClassName() const { return name_; }

  // The virtual constructor: raises ECrypto for a key size other than 128, 192 or 256.
  std::unique_ptr<TAESAbstract> Create(const void* aKey, uint32_t aKeySize) const { return factory_(aKey, aKeySize); }
  std::unique_ptr<TAESAbstract> Create(const THash256& aKey) const { return factory_(aKey.data(), 256); }
  std::unique_ptr<TAESAbstract> Create(const THash128& aKey) const { return factory_(aKey.data(), 128); }

  // One cipher for one operation: EncryptPKCS7 when Encrypt, else DecryptPKCS7.
  RawByteString SimpleEncrypt(const RawByteString& Input, const void* Key, int32_t KeySize, bool Encrypt,
                              bool IVAtBeginning, bool RaiseECryptoOnError) const;

  bool operator==(const TAESAbstractClass& o) const { return factory_ == o.factory_; }

 private:
  std::string_view name_;
  Factory factory_;
};

// The abstract AES cipher with a chaining mode.
class TAESAbstract {
 public:
  virtual ~TAESAbstract();  // wipes the key
  TAESAbstract& operator=(const TAESAbstract&) = delete;

  virtual std::string_view ClassName() const = 0;

  // A new cipher of the same class with the same key and state.
  virtual std::unique_ptr<TAESAbstract> Clone() const = 0;
  // A cipher that may be used for the opposite direction (a clone: for the encrypt-only
  // modes its schedule already serves both directions).
  virtual std::unique_ptr<TAESAbstract> CloneEncryptDecrypt() const { return Clone(); }

  // Count bytes from BufIn to BufOut (which may be the same buffer).
  virtual void Encrypt(const void* BufIn, void* BufOut, uint32_t Count) = 0;
  virtual void Decrypt(const void* BufIn, void* BufOut, uint32_t Count) = 0;

  // No mode here authenticates: all answer false.
  virtual bool MACSetNonce(const THash256& aKey, const void* aAssociated, int32_t aAssociatedLen);
  virtual bool MACGetLast(THash256& aCRC);
  virtual bool MACEquals(const THash256& aCRC);
  virtual bool MACCheckError(const void* aEncrypted, uint32_t Count);

  uint32_t KeySize() const { return fKeySize; }
  const THash128& IV() const { return fIV; }
  void SetIV(const THash128& Value) { fIV = Value; }

  // Input length padded to whole blocks (always 1..16 bytes added), plus 16 with the IV.
  static uint32_t EncryptPKCS7Length(uint32_t InputLen, bool IVAtBeginning);

  // Pads and encrypts InputLen bytes into Output, which must hold exactly
  // EncryptPKCS7Length bytes (false, nothing written, otherwise). With IVAtBeginning a fresh
  // random IV is drawn, kept in IV and written first.
  bool EncryptPKCS7Buffer(const void* Input, void* Output, uint32_t InputLen, uint32_t OutputLen,
                          bool IVAtBeginning);
  RawByteString EncryptPKCS7(const RawByteString& Input, bool IVAtBeginning);
  std::vector<uint8_t> EncryptPKCS7(const std::vector<uint8_t>& Input, bool IVAtBeginning);

  // Decrypts and strips the padding. A length under 16 or not a multiple of 16 (or no
  // cipher block after the IV) and a last byte above 16 fail: ECrypto when
  // RaiseECryptoOnError, else an empty result. Only the last byte's range is checked.
  RawByteString DecryptPKCS7Buffer(const void* Input, int32_t InputLen, bool IVAtBeginning,
                                   bool RaiseECryptoOnError);
  RawByteString DecryptPKCS7(const RawByteString& Input, bool IVAtBeginning, bool RaiseECryptoOnError);
  std::vector<uint8_t> DecryptPKCS7(const std::vector<uint8_t>& Input, bool IVAtBeginning,
                                    bool RaiseECryptoOnError);

 protected:
  // Raises ECrypto "<className>.Create key size = ..." for a size other than 128, 192, 256.
  TAESAbstract(std::string_view className, const void* aKey, uint32_t aKeySize);
  TAESAbstract(const TAESAbstract&) = default;

  uint32_t fKeySize = 0;
  uint32_t fKeySizeBytes = 0;
  THash256 fKey{};
  THash128 fIV{};
};

enum class TAESInit : uint8_t { initNone, initEncrypt, initDecrypt };

// The AES of this engine under a chaining mode.
class TAESAbstractImpl : public TAESAbstract {
 public:
  ~TAESAbstractImpl() override;  // also wipes the key schedule

  const THash128& CV() const { return fCV; }
  // The schedule currently held (for tests and diagnostics).
  TAESInit AESInit() const { return fAESInit; }
  const TAES& AESContext() const { return AES; }

  // Every mode runs these first: record the call's buffers and count, restart from IV.
  void Encrypt(const void* BufIn, void* BufOut, uint32_t Count) override;
  void Decrypt(const void* BufIn, void* BufOut, uint32_t Count) override;

 protected:
  using TAESAbstract::TAESAbstract;
  TAESAbstractImpl(const TAESAbstractImpl&) = default;

  void PrepareEncryption();
  void PrepareDecryption();
  // fCount trailing bytes at fIn/fOut: output = input XOR E(fCV) (its own inverse).
  void EncryptPartialBlock();

  const uint8_t* fIn = nullptr;
  uint8_t* fOut = nullptr;
  THash128 fCV{};
  TAES AES;
  uint32_t fCount = 0;
  TAESInit fAESInit = TAESInit::initNone;
};

class TAESCBC : public TAESAbstractImpl {
 public:
  TAESCBC(const void* aKey, uint32_t aKeySize) : TAESAbstractImpl(kName, aKey, aKeySize) {}
  explicit TAESCBC(const THash256& aKey) : TAESCBC(aKey.data(), 256) {}
  explicit TAESCBC(const THash128& aKey) : TAESCBC(aKey.data(), 128) {}
  static TAESAbstractClass Class();
  std::string_view ClassName() const override { return kName; }
  std::unique_ptr<TAESAbstract> Clone() const override { return std::unique_ptr<TAESAbstract>(new TAESCBC(*this)); }
  void Encrypt(const void* BufIn, void* BufOut, uint32_t Count) override;
  void Decrypt(const void* BufIn, void* BufOut, uint32_t Count) override;

 private:
  TAESCBC(const TAESCBC&) = default;
  static constexpr std::string_view kName = "TAESCBC";
};

// Modes that only ever run the cipher forwards: the encryption schedule is built at
// construction and serves both directions.
class TAESAbstractEncryptOnly : public TAESAbstractImpl {
 protected:
  TAESAbstractEncryptOnly(std::string_view className, const void* aKey, uint32_t aKeySize);
  TAESAbstractEncryptOnly(const TAESAbstractEncryptOnly&) = default;
};

class TAESCFB : public TAESAbstractEncryptOnly {
 public:
  TAESCFB(const void* aKey, uint32_t aKeySize) : TAESAbstractEncryptOnly(kName, aKey, aKeySize) {}
  explicit TAESCFB(const THash256& aKey) : TAESCFB(aKey.data(), 256) {}
  explicit TAESCFB(const THash128& aKey) : TAESCFB(aKey.data(), 128) {}
  static TAESAbstractClass Class();
  std::string_view ClassName() const override { return kName; }
  std::unique_ptr<TAESAbstract> Clone() const override { return std::unique_ptr<TAESAbstract>(new TAESCFB(*this)); }
  void Encrypt(const void* BufIn, void* BufOut, uint32_t Count) override;
  void Decrypt(const void* BufIn, void* BufOut, uint32_t Count) override;

 private:
  TAESCFB(const TAESCFB&) = default;
  static constexpr std::string_view kName = "TAESCFB";
};

class TAESOFB : public TAESAbstractEncryptOnly {
 public:
  TAESOFB(const void* aKey, uint32_t aKeySize) : TAESAbstractEncryptOnly(kName, aKey, aKeySize) {}
  explicit TAESOFB(const THash256& aKey) : TAESOFB(aKey.data(), 256) {}
  explicit TAESOFB(const THash128& aKey) : TAESOFB(aKey.data(), 128) {}
  static TAESAbstractClass Class();
  std::string_view ClassName() const override { return kName; }
  std::unique_ptr<TAESAbstract> Clone() const override { return std::unique_ptr<TAESAbstract>(new TAESOFB(*this)); }
  void Encrypt(const void* BufIn, void* BufOut, uint32_t Count) override;
  void Decrypt(const void* BufIn, void* BufOut, uint32_t Count) override { Encrypt(BufIn, BufOut, Count); }

 private:
  TAESOFB(const TAESOFB&) = default;
  static constexpr std::string_view kName = "TAESOFB";
};

class TAESCTR : public TAESAbstractEncryptOnly {
 public:
  TAESCTR(const void* aKey, uint32_t aKeySize) : TAESAbstractEncryptOnly(kName, aKey, aKeySize) {}
  explicit TAESCTR(const THash256& aKey) : TAESCTR(aKey.data(), 256) {}
  explicit TAESCTR(const THash128& aKey) : TAESCTR(aKey.data(), 128) {}
  static TAESAbstractClass Class();
  std::string_view ClassName() const override { return kName; }
  std::unique_ptr<TAESAbstract> Clone() const override { return std::unique_ptr<TAESAbstract>(new TAESCTR(*this)); }
  void Encrypt(const void* BufIn, void* BufOut, uint32_t Count) override;
  void Decrypt(const void* BufIn, void* BufOut, uint32_t Count) override { Encrypt(BufIn, BufOut, Count); }

 private:
  TAESCTR(const TAESCTR&) = default;
  static constexpr std::string_view kName = "TAESCTR";
};

}  // namespace engine
