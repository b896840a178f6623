// The add-in's certificate calls: the password test's encryption and decryption and the
// creation of the own key pair with its dialog.
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "addin/kov_crypt.h"
#include "engine/ecc_secret.h"
#include "engine/engine_exception.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/machine.h"
#include "ui/console_ui.h"
#include "support/ecc_oracle.h"
#include "support/scripted_ui.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace addin;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using os::T;
using os::Text;
namespace oracle = ecc_oracle;

namespace {

// The scripted dialogs must match these prompt texts exactly, and the texts use "\r" as the line
// break.
const Text kIntro = T(
    "Your Digital Certificate will be created now. This is a short process:\r 1. Enter your SMTP (Email) address\r "
    "2. Enter and REMEMBER the password for protecting the private part of your certificate");
const Text kEmailPrompt = T("Enter your complete SMTP address (example: first.last@example.com)");
const Text kPasswordPrompt = T(
    "Enter your certificate password (with minimum 10 characters)\rDONT FORGET THE PASSWORD IT CANNOT BE "
    "RECOVERED");
const Text kConfirmPrompt = T("Enter the same password again to confirm it");
const Text kMismatch = T("The two passwords are not the same. Please enter the password again.");
// The success message is this prefix followed by the certificate folder and then the address, as
// the tests below build it.
const Text kCreatedPrefix = T(
    "congratulation - your certificate has been created.\rIt has a public part and a private part. Share the public "
    "part with everyone who should be able to send you encrypted attachments.\rPath:");
const Text kFailed = T("unable to create certificate");

// Lists the file names directly inside folder, and a folder that does not exist gives an empty set
// instead of an iterator error.
std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  if (fs::exists(folder))
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Move fails for targets ending with `failSuffix`.
class FailingOps : public ECCKeyFileOps {
 public:
  explicit FailingOps(std::string failSuffix) : suffix_(std::move(failSuffix)) {}
  // The suffix is compared against the target's file name only, so ".private" fails just the move
  // of the private file while every other move goes through the base operations.
  bool Move(const fs::path& from, const fs::path& to) override {
    const std::string t = to.filename().string();
    if (t.size() >= suffix_.size() && t.compare(t.size() - suffix_.size(), suffix_.size(), suffix_) == 0) return false;
    return ECCKeyFileOps::Move(from, to);
  }

 private:
  std::string suffix_;
};

// The creation dialog's prompts for one address and password, answered at once.
void ExpectCreation(ui::ScriptedUi& ui, const Text& email, const Text& password) {
  // Each prompt is answered the first time it is asked, so a dialog that asks for any value again
  // runs past the script and throws.
  ui.ExpectMessage(kIntro, MsgKind::Information, MsgButtons::OK, MsgButton::OK);
  ui.ExpectInput(kEmailPrompt, email);
  ui.ExpectPassword(kPasswordPrompt, password);
  ui.ExpectPassword(kConfirmPrompt, password);
}

class KovCryptTest : public ::testing::Test {
 protected:
  // currentECCCert is global state shared by all tests, and clearing it lets each test start with
  // no own certificate.
  void SetUp() override {
    currentECCCert.myECCCertName.clear();
    currentECCCert.myECCCertPasswd.clear();
  }
  // Certificates are expected in the kov_certs subfolder of the folder passed as the application
  // data folder.
  fs::path AppData() const { return dir_.path() / "first.last" / "sentravale"; }
  fs::path Certs() const { return AppData() / "kov_certs"; }

  testsupport::TempDir dir_;
};

}  // namespace

TEST(KovCryptParameters, Salts) {
  // The MAC salt is 33 bytes but 32 text units after UTF-8 decoding, so exactly one of its
  // characters takes two bytes.
  EXPECT_EQ(kECIESKDFSalt.size(), 32u);
  for (char c : kECIESKDFSalt) EXPECT_TRUE(c >= 0x20 && c < 0x7F);
  EXPECT_EQ(kECIESMACSalt.size(), 33u);
  EXPECT_EQ(os::Utf8ToText(kECIESMACSalt).size(), 32u);
}

TEST_F(KovCryptTest, CreationDialogWithEmptyAddressShortPasswordAndMismatch) {
  ui::ScriptedUi ui;  // an unexpected prompt throws
  // The password holds umlauts and a euro sign, which take more bytes than characters in UTF-8.
  const Text password = T("pässwort-äöü-€");
  ui.ExpectMessage(kIntro, MsgKind::Information, MsgButtons::OK, MsgButton::OK);
  ui.ExpectInput(kEmailPrompt, T(""));  // empty: asked again
  ui.ExpectInput(kEmailPrompt, T("first.last@example.com"));
  ui.ExpectPassword(kPasswordPrompt, T(""));               // empty: asked again
  // Nine characters are one short of the ten that the prompt demands.
  ui.ExpectPassword(kPasswordPrompt, T("123456789"));     // 9 characters: asked again
  ui.ExpectPassword(kPasswordPrompt, password);
  // A confirmation that differs shows the mismatch message and starts again at the first password
  // prompt, not only at the confirmation.
  ui.ExpectPassword(kConfirmPrompt, T("something else"));  // differs: told, asked again
  ui.ExpectShowMessage(kMismatch);
  ui.ExpectPassword(kPasswordPrompt, password);
  ui.ExpectPassword(kConfirmPrompt, password);
  ui.ExpectShowMessage(kCreatedPrefix + os::TextFromPath(Certs()) + u"/first.last@example.com");

  ASSERT_TRUE(ECCCreateOwnCert(ui, AppData()));
  EXPECT_EQ(ui.Pending(), 0u);
  EXPECT_EQ(currentECCCert.myECCCertName, T("first.last@example.com"));
  EXPECT_EQ(currentECCCert.myECCCertPasswd, Text());  // not kept
  EXPECT_EQ(FilesIn(Certs()), (std::set<std::string>{"first.last@example.com.private", "first.last@example.com.public"}));
  const fs::path pub = Certs() / "first.last@example.com.public";
  const fs::path priv = Certs() / "first.last@example.com.private";
  // The private file is always 2320 bytes and is readable and writable by its owner alone.
  EXPECT_EQ(fs::file_size(priv), 2320u);
  EXPECT_EQ((fs::status(priv).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
  engine::TECCCertificate cert;
  ASSERT_TRUE(cert.FromFile(pub));
  EXPECT_EQ(cert.Base64().size(), 236u);
  EXPECT_TRUE(cert.VerifySelfSignature());
  EXPECT_EQ(cert.Issuer().substr(0, 11), "first.last@");

  // The password test: "123" for the public part, opened with the private part.
  engine::RawByteString probe = "123";
  // Encryption wipes its input: the three-byte probe becomes three zero bytes, and the result is
  // 260 bytes.
  engine::RawByteString enc = ECCEncryptStr(probe, pub);
  EXPECT_EQ(probe, std::string(3, '\0'));
  ASSERT_EQ(enc.size(), 260u);
  // Decryption wipes its input too, so a copy is kept for the wrong-password attempt.
  engine::RawByteString encCopy = enc;
  EXPECT_EQ(ECCDecryptStr(enc, priv, password), "123");
  EXPECT_EQ(enc, std::string(260, '\0'));
  // Only the last character differs from the real password, and the result is an empty string, not
  // an exception.
  EXPECT_EQ(ECCDecryptStr(encCopy, priv, T("pässwort-äöü-$")), "");
}

TEST_F(KovCryptTest, ReplacingAPairAndFailuresKeepingTheOldOne) {
  os::CreateDirectories(Certs());
  const std::string folder = Certs().string() + "/";
  const std::string email = "user@example.com";
  ASSERT_TRUE(ECCCreateCertFiles(folder, email, "first password"));
  const std::string oldPub = testsupport::ReadFileBytes(Certs() / (email + ".public"));
  const std::string oldPriv = testsupport::ReadFileBytes(Certs() / (email + ".private"));

  // A failed move of either new file leaves the old pair, and nothing else.
  for (const char* failing : {".private", ".public"}) {
    FailingOps ops(failing);
    // Whichever move fails, the call returns false and the folder holds exactly the two old files
    // with their old bytes.
    EXPECT_FALSE(ECCCreateCertFiles(folder, email, "second password", &ops)) << failing;
    EXPECT_EQ(FilesIn(Certs()), (std::set<std::string>{email + ".private", email + ".public"})) << failing;
    EXPECT_EQ(testsupport::ReadFileBytes(Certs() / (email + ".public")), oldPub) << failing;
    EXPECT_EQ(testsupport::ReadFileBytes(Certs() / (email + ".private")), oldPriv) << failing;
  }
  // The same failure through the dialog: its message, and the name emptied.
  {
    // The name is set beforehand so the test can see the failure clear it.
    currentECCCert.myECCCertName = T("someone");
    ui::ScriptedUi ui;
    ExpectCreation(ui, T(email), T("second password"));
    ui.ExpectShowMessage(kFailed);
    FailingOps ops(".private");
    EXPECT_FALSE(ECCCreateOwnCert(ui, AppData(), &ops));
    EXPECT_EQ(currentECCCert.myECCCertName, Text());
    EXPECT_EQ(testsupport::ReadFileBytes(Certs() / (email + ".private")), oldPriv);
  }

  // A new pair replaces both files, and they belong together.
  ASSERT_TRUE(ECCCreateCertFiles(folder, email, "second password"));
  EXPECT_EQ(FilesIn(Certs()), (std::set<std::string>{email + ".private", email + ".public"}));
  // Different public bytes show the pair was replaced, and the probe round trip shows the two new
  // files belong together.
  EXPECT_NE(testsupport::ReadFileBytes(Certs() / (email + ".public")), oldPub);
  engine::RawByteString probe = "123";
  engine::RawByteString enc = ECCEncryptStr(probe, Certs() / (email + ".public"));
  EXPECT_EQ(ECCDecryptStr(enc, Certs() / (email + ".private"), T("second password")), "123");
}

TEST_F(KovCryptTest, RefusedAddressesTouchNoFile) {
  os::CreateDirectories(Certs());
  // This file sits one level above the certificate folder, so an address that escapes through ".."
  // would overwrite it.
  testsupport::WriteFileBytes(dir_.path() / "first.last" / "evil.public", "outside");
  const std::string folder = Certs().string() + "/";
  // Every address here is refused: empty, either path separator, parent-folder names, a line
  // break, only underscores, or only punctuation.
  for (const char* email : {"", "../evil", "a/b@example.com", "..", "a\\b", "x\ny@example.com", "___", "\"#%&*<>=[]"}) {
    EXPECT_FALSE(ECCCreateCertFiles(folder, email, "a password")) << email;
    EXPECT_TRUE(FilesIn(Certs()).empty()) << email;
  }
  EXPECT_EQ(testsupport::ReadFileBytes(dir_.path() / "first.last" / "evil.public"), "outside");
  // A certificate folder that does not exist is not created, and the call fails.
  EXPECT_FALSE(ECCCreateCertFiles((dir_.path() / "missing").string() + "/", "a@b.c", "a password"));
  EXPECT_FALSE(fs::exists(dir_.path() / "missing"));
}

TEST_F(KovCryptTest, MachineServicesAndNoAppDataFolder) {
  ui::ScriptedUi ui;
  // FixedFolders supplies AppData() as the application data folder, so the argument-free
  // ECCCreateOwnCert gets its folder from the installed machine services and its dialog from
  // ScopedUi.
  os::FixedFolders folders(AppData(), dir_.path());
  os::MachineServices services;
  services.folders = &folders;
  os::ScopedMachine machine(services);
  ui::ScopedUi scopedUi(&ui);
  ExpectCreation(ui, T("a@b.c"), T("0123456789"));
  ui.ExpectShowMessage(kCreatedPrefix + os::TextFromPath(Certs()) + u"/a@b.c");
  EXPECT_TRUE(ECCCreateOwnCert());
  EXPECT_TRUE(fs::exists(Certs() / "a@b.c.private"));

  ui::ScriptedUi other;
  ExpectCreation(other, T("a@b.c"), T("0123456789"));
  other.ExpectShowMessage(kFailed);
  // With an empty application data path the dialog still runs to its end, and then the creation
  // fails with kFailed.
  EXPECT_FALSE(ECCCreateOwnCert(other, fs::path()));
}

TEST_F(KovCryptTest, DecryptAnswersEmptyForEverythingButSuccess) {
  os::CreateDirectories(Certs());
  ASSERT_TRUE(ECCCreateCertFiles(Certs().string() + "/", "me@example.com", "the password"));
  const fs::path pub = Certs() / "me@example.com.public";
  const fs::path priv = Certs() / "me@example.com.private";
  engine::TECCCertificate cert;
  ASSERT_TRUE(cert.FromFile(pub));

  engine::RawByteString empty;
  EXPECT_EQ(ECCDecryptStr(empty, priv, T("the password")), "");
  engine::RawByteString plain = "secret";
  EXPECT_EQ(ECCEncryptStr(plain, Certs() / "nobody.public"), "");
  // Even a failed encryption leaves its input zeroed.
  EXPECT_EQ(plain, std::string(6, '\0'));
  engine::RawByteString msg = "x";
  // The assignment inside the call refills msg, because each encryption leaves it zeroed.
  EXPECT_EQ(ECCEncryptStr(msg = "abc", pub).size(), 260u);
  engine::RawByteString good = ECCEncryptStr(msg = "abc", pub);
  // The failed decryption below consumes the copy, so good stays intact for the final check.
  engine::RawByteString copy = good;
  EXPECT_EQ(ECCDecryptStr(copy, Certs() / "missing.private", T("the password")), "");

  // A message whose MAC holds but whose padding is bad, made with libcrypto.
  std::string ePriv, ePub;
  // The forged message keeps the real message's header but puts in its own ephemeral key, MAC and
  // checksum.
  oracle::NewKeyPair(ePriv, ePub);
  const std::string secret =
      oracle::Ecdh(ePriv, std::string(cert.Signed().PublicKey.begin(), cert.Signed().PublicKey.end()));
  // The encryption key and the MAC key both come from the shared secret through PBKDF2-SHA256,
  // each with its own salt and round count.
  const std::string key = oracle::Pbkdf2Sha256(secret, kECIESKDFSalt, kECIESKDFRounds);
  const std::string iv(16, '\x11');
  // The body is a 16-byte IV plus one 16-byte block that ends in byte 0x30, and the MAC computed
  // over it is correct.
  const std::string body = iv + oracle::AesEncrypt("cfb", key, iv, std::string(15, 'a') + "\x30", false);
  const std::string mac = oracle::HmacSha256(oracle::Pbkdf2Sha256(secret, kECIESMACSalt, kECIESMACRounds), body);
  // In the header the ephemeral key sits at offset 59 (33 bytes), the MAC at 192 (32 bytes) and
  // the checksum at 224 (4 bytes), and the body starts at 228, giving 228 + 32 = 260 bytes like a
  // real three-byte message.
  std::string bad = good.substr(0, 228);
  bad.replace(59, 33, ePub);
  bad.replace(192, 32, mac);
  uint32_t seed = 0;
  // The checksum seed is the first four MAC bytes read little-endian: mac[0] | mac[1] << 8 |
  // mac[2] << 16 | mac[3] << 24.
  for (int i = 3; i >= 0; --i) seed = (seed << 8) | static_cast<uint8_t>(mac[i]);
  const uint32_t crc = oracle::Crc32c(seed, bad.substr(0, 224));
  // The CRC over the first 224 bytes is stored little-endian in bytes 224 to 227.
  for (int i = 0; i < 4; ++i) bad[224 + i] = static_cast<char>(crc >> (8 * i));
  bad += body;
  engine::TECCCertificateSecret holder;
  // Calling the engine directly shows that the forged message throws ECrypto, while ECCDecryptStr
  // turns that same failure into an empty string.
  ASSERT_TRUE(holder.LoadFromSecureFile(priv, "the password", kPrivateKeyPBKDF2Rounds));
  engine::RawByteString out;
  EXPECT_THROW(holder.Decrypt(bad, out, nullptr, nullptr, nullptr, kECIESKDFSalt, kECIESKDFRounds, kECIESMACSalt,
                              kECIESMACRounds),
               engine::ECrypto);
  engine::RawByteString badCopy = bad;
  EXPECT_EQ(ECCDecryptStr(badCopy, priv, T("the password")), "");

  // A size field that does not match (decryption error): empty as well.
  std::string wrongSize = bad.substr(0, 228);
  const std::string body2 = iv + oracle::AesEncrypt("cfb", key, iv, "abcd");
  const std::string mac2 = oracle::HmacSha256(oracle::Pbkdf2Sha256(secret, kECIESMACSalt, kECIESMACRounds), body2);
  wrongSize.replace(192, 32, mac2);
  // Byte 48 is set to 5 while the body holds four bytes, so the engine returns ecdDecryptError yet
  // leaves abcd in out.
  wrongSize[48] = 5;
  seed = 0;
  // The checksum is computed again because both the MAC and byte 48 changed.
  for (int i = 3; i >= 0; --i) seed = (seed << 8) | static_cast<uint8_t>(mac2[i]);
  const uint32_t crc2 = oracle::Crc32c(seed, wrongSize.substr(0, 224));
  for (int i = 0; i < 4; ++i) wrongSize[224 + i] = static_cast<char>(crc2 >> (8 * i));
  wrongSize += body2;
  EXPECT_EQ(holder.Decrypt(wrongSize, out, nullptr, nullptr, nullptr, kECIESKDFSalt, kECIESKDFRounds, kECIESMACSalt,
                           kECIESMACRounds),
            engine::ecdDecryptError);
  EXPECT_EQ(out, "abcd");
  EXPECT_EQ(ECCDecryptStr(wrongSize, priv, T("the password")), "");
  EXPECT_EQ(ECCDecryptStr(good, priv, T("the password")), "abc");
}

// A cancelled or closed prompt ends the creation: its message, the name emptied, no file.
TEST_F(KovCryptTest, CancelledPromptEndsTheCreationAndWritesNothing) {
  const Text password = T("0123456789");
  // cancelAt 0 cancels the address, 1 the first password and 2 the confirmation, where
  // std::nullopt stands for a cancelled or closed prompt.
  for (int cancelAt = 0; cancelAt < 3; ++cancelAt) {
    SCOPED_TRACE(cancelAt);
    currentECCCert.myECCCertName = T("someone");
    ui::ScriptedUi ui;
    ui.ExpectMessage(kIntro, MsgKind::Information, MsgButtons::OK, MsgButton::OK);
    ui.ExpectInput(kEmailPrompt, cancelAt == 0 ? std::nullopt : std::optional<Text>(T("a@b.c")));
    if (cancelAt >= 1) ui.ExpectPassword(kPasswordPrompt, cancelAt == 1 ? std::nullopt : std::optional<Text>(password));
    if (cancelAt >= 2) ui.ExpectPassword(kConfirmPrompt, std::nullopt);
    ui.ExpectShowMessage(kFailed);
    EXPECT_FALSE(ECCCreateOwnCert(ui, AppData()));
    EXPECT_EQ(ui.Pending(), 0u);
    EXPECT_EQ(currentECCCert.myECCCertName, Text());
    EXPECT_TRUE(FilesIn(Certs()).empty());
  }
}

// The console's input ending (a closed terminal, a script that stops) is a closed prompt:
// the dialog ends at once instead of asking without end.
TEST_F(KovCryptTest, EndOfConsoleInputEndsTheDialog) {
  // Each input list stops at a later prompt, and after its last line the reader returns
  // std::nullopt.
  for (const std::vector<std::string>& lines :
       {std::vector<std::string>{""}, std::vector<std::string>{"", "a@b.c"},
        std::vector<std::string>{"", "a@b.c", "0123456789"}}) {
    size_t next = 0;
    size_t asked = 0;
    std::ostringstream out;
    ui::ConsoleUi console(
        [&]() -> std::optional<std::string> {
          ++asked;
          if (next < lines.size()) return lines[next++];
          return std::nullopt;
        },
        out);
    EXPECT_FALSE(ECCCreateOwnCert(console, AppData()));
    EXPECT_LE(asked, lines.size() + 2);  // the last answer is the end, then the failure notice
    EXPECT_NE(out.str().find("unable to create certificate"), std::string::npos);
    EXPECT_TRUE(FilesIn(Certs()).empty());
  }
}

namespace {

// Ends the process at one of the key-file moves, before or after it is made: a host killed
// in the middle of a key-pair creation.
class KillingOps : public ECCKeyFileOps {
 public:
  // killAt counts moves from one, and afterMove picks whether the process ends just before or just
  // after that move.
  KillingOps(int killAt, bool afterMove) : killAt_(killAt), after_(afterMove) {}
  bool Move(const fs::path& from, const fs::path& to) override {
    const bool last = ++moves_ == killAt_;
    // _exit ends the process at once without destructors or atexit handlers, and exit code 0 tells
    // the parent that the planned move was reached.
    if (last && !after_) ::_exit(0);
    const bool ok = ECCKeyFileOps::Move(from, to);
    if (last) ::_exit(0);
    return ok;
  }

 private:
  int killAt_;
  bool after_;
  int moves_ = 0;
};

// The public and private files belong together: a probe for the one opens with the other.
bool PairOpens(const fs::path& folder, const std::string& email, const std::string& password) {
  engine::RawByteString probe = "probe";
  engine::RawByteString enc = ECCEncryptStr(probe, folder / (email + ".public"));
  return !enc.empty() && ECCDecryptStr(enc, folder / (email + ".private"), os::Utf8ToText(password)) == "probe";
}

}  // namespace

TEST_F(KovCryptTest, CreationKilledAtEachMoveIsRecoveredToACompletePair) {
  const std::string email = "user@example.com";
  const std::set<std::string> pair = {email + ".private", email + ".public"};
  struct Case {
    int killAt;
    bool afterMove;
    bool hadPair;
    const char* expected;  // "old", "new" or "none"
  };
  // With an old pair, recovery returns to it unless both new files were moved; with no old pair, a
  // single moved file is removed and two moved files are kept.
  const Case cases[] = {
      {1, false, true, "old"},  {1, true, true, "old"},   // the public file moved, its private part not
      {2, false, true, "old"},  {2, true, true, "new"},   // both moved, the copies of the old pair remain
      {1, true, false, "none"}, {2, true, false, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.killAt) + (c.afterMove ? " after" : " before") + (c.hadPair ? "" : " first"));
    fs::remove_all(Certs());
    os::CreateDirectories(Certs());
    const std::string folder = Certs().string() + "/";
    std::string oldPub, oldPriv;
    if (c.hadPair) {
      ASSERT_TRUE(ECCCreateCertFiles(folder, email, "old password"));
      oldPub = testsupport::ReadFileBytes(Certs() / (email + ".public"));
      oldPriv = testsupport::ReadFileBytes(Certs() / (email + ".private"));
    }
    // The creation runs in a forked child, so _exit ends only the child while the parent inspects
    // the folder it leaves.
    const pid_t child = ::fork();
    if (child == 0) {
      KillingOps ops(c.killAt, c.afterMove);
      ECCCreateCertFiles(folder, email, "new password", &ops);
      ::_exit(3);  // not killed: a wrong count of moves
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Any exit status but 0 means the child was not ended at the planned move, such as exit code 3
    // when fewer moves were made.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_TRUE(ECCRecoverCertFiles(Certs()));
    const std::string expected = c.expected;
    if (expected == "none") {
      EXPECT_TRUE(FilesIn(Certs()).empty());
      continue;
    }
    EXPECT_EQ(FilesIn(Certs()), pair);  // no serial-named file, no copy left
    if (expected == "old") {
      EXPECT_EQ(testsupport::ReadFileBytes(Certs() / (email + ".public")), oldPub);
      EXPECT_EQ(testsupport::ReadFileBytes(Certs() / (email + ".private")), oldPriv);
      EXPECT_TRUE(PairOpens(Certs(), email, "old password"));
    } else {
      EXPECT_TRUE(PairOpens(Certs(), email, "new password"));
    }
    // The next creation works on the recovered folder.
    ASSERT_TRUE(ECCCreateCertFiles(folder, email, "third password"));
    EXPECT_EQ(FilesIn(Certs()), pair);
    EXPECT_TRUE(PairOpens(Certs(), email, "third password"));
  }
}
