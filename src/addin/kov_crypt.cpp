#include "addin/kov_crypt.h"

#include "engine/engine_exception.h"
#include "engine/issuer_code.h"
#include "engine/secure_wipe.h"
#include "marking/special_folders.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/platform_error.h"
#include "platform/user_interface.h"

namespace addin {

namespace fs = std::filesystem;

TECCCert currentECCCert;

const std::string kECIESKDFSalt = "Sentravale/ECIES key derivation.";
const std::string kECIESMACSalt = "Sentravale/ECIES MAC \xC2\xB7 integrity";

namespace {

const char16_t kCaption[] = u"Generate Certificate for you";
const char16_t kIntro[] =
    u"Your Digital Certificate will be created now. This is a short process:\r 1. Enter your SMTP (Email) "
    u"address\r 2. Enter and REMEMBER the password for protecting the private part of your certificate";
const char16_t kEmailPrompt[] = u"Enter your complete SMTP address (example: first.last@example.com)";
const char16_t kPasswordPrompt[] =
    u"Enter your certificate password (with minimum 10 characters)\rDONT FORGET THE PASSWORD IT CANNOT BE "
    u"RECOVERED";
const char16_t kConfirmPrompt[] = u"Enter the same password again to confirm it";
const char16_t kMismatch[] = u"The two passwords are not the same. Please enter the password again.";
const char16_t kCreated[] =
    u"congratulation - your certificate has been created.\rIt has a public part and a private part. Share the "
    u"public part with everyone who should be able to send you encrypted attachments.\rPath:";
const char16_t kFailed[] = u"unable to create certificate";

// Removes whichever of the paths exist.
void RemoveAll(ECCKeyFileOps& ops, std::initializer_list<fs::path> paths) {
  for (const fs::path& p : paths)
    if (platform::FileExists(p)) ops.Delete(p);
}

// Password prompts until two masked entries of at least 10 characters agree.
Text AskPassword(platform::UserInterface& ui) {
  for (;;) {
    Text password;
    if (!ui.InputPassword(kCaption, kPasswordPrompt, password)) engine::WipeAndClear(password);
    if (password.size() < 10) {
      engine::WipeAndClear(password);
      continue;
    }
    Text again;
    const bool confirmed = ui.InputPassword(kCaption, kConfirmPrompt, again) && again == password;
    if (!confirmed && !again.empty()) ui.ShowMessage(kMismatch);
    engine::WipeAndClear(again);
    if (confirmed) return password;
    engine::WipeAndClear(password);
  }
}

}  // namespace

bool ECCKeyFileOps::Move(const fs::path& from, const fs::path& to) { return platform::MoveFile(from, to); }
bool ECCKeyFileOps::Copy(const fs::path& from, const fs::path& to) { return platform::CopyFile(from, to); }
bool ECCKeyFileOps::Delete(const fs::path& path) { return platform::DeleteFile(path); }

engine::RawByteString ECCEncryptStr(engine::RawByteString& Plain, const fs::path& PublicCertFile) {
  struct WipePlain {
    engine::RawByteString& s;
    ~WipePlain() { engine::SecureWipe(s); }
  } wipe{Plain};
  engine::TECCCertificate cert;
  if (!cert.FromAuth(PublicCertFile, "", "")) return engine::RawByteString();
  return cert.Encrypt(Plain, nullptr, 0, kECIESKDFSalt, kECIESKDFRounds, kECIESMACSalt, kECIESMACRounds,
                      engine::ecaUnknown);
}

engine::RawByteString ECCDecryptStr(engine::RawByteString& Encrypted, const fs::path& PrivateCertFile,
                                    const Text& Password) {
  struct WipeIn {
    engine::RawByteString& s;
    ~WipeIn() { engine::SecureWipe(s); }
  } wipeIn{Encrypted};
  engine::RawByteString result;
  std::string password = platform::TextToUtf8(Password);
  engine::TECCCertificateSecret key;
  const bool opened = key.LoadFromSecureFile(PrivateCertFile, password, kPrivateKeyPBKDF2Rounds);
  engine::WipeAndClear(password);
  if (!opened) return result;
  try {
    const engine::TECCDecrypt r = key.Decrypt(Encrypted, result, nullptr, nullptr, nullptr, kECIESKDFSalt,
                                              kECIESKDFRounds, kECIESMACSalt, kECIESMACRounds);
    if (r != engine::ecdDecrypted && r != engine::ecdDecryptedWithSignature) engine::WipeAndClear(result);
  } catch (const engine::EEngineException&) {
    // Bad padding behind a valid MAC: no plain text.
    engine::WipeAndClear(result);
  }
  return result;
}

bool ECCCreateCertFiles(const std::string& Folder, const std::string& Email, const std::string& Password,
                        ECCKeyFileOps* ops) {
  ECCKeyFileOps defaultOps;
  ECCKeyFileOps& files = ops ? *ops : defaultOps;
  // Refused before anything is made: names that leave the folder, and addresses of which
  // the issuer code keeps nothing (the certificate would fail its own content check).
  if (!marking::IsSafeECCCertName(Email) || !platform::IsSafeLeafName(Email)) return false;
  engine::TECCCertificateIssuer issuer;
  engine::IssuerFromText(Email, issuer);
  bool anyIssuerBit = false;
  for (uint8_t b : issuer) anyIssuerBit |= b != 0;
  if (!anyIssuerBit) return false;
  const fs::path folder(Folder);
  if (!platform::DirectoryExists(folder)) return false;

  std::unique_ptr<engine::TECCCertificateSecret> key =
      engine::TECCCertificateSecret::CreateNew(nullptr, Email, 0, 0, true);
  const std::string serial = engine::Hash128ToHex(key->Signed().Serial);
  const fs::path newPrivate = folder / key->SaveToSecureFileName(0);
  const fs::path newPublic = folder / (serial + ".public");
  const fs::path oldPublicCopy = folder / (serial + ".public.previous");
  const fs::path ownPublic = folder / (Email + ".public");
  const fs::path ownPrivate = folder / (Email + ".private");

  bool ok = key->SaveToSecureFiles(Password, folder, 1, kAFSplitStripes, kPrivateKeyPBKDF2Rounds, nullptr, false);
  ok = ok && key->SaveToPublicFile(newPublic);
  key.reset();  // zeroes the private key
  const bool hadPublic = platform::FileExists(ownPublic);
  ok = ok && (!hadPublic || files.Copy(ownPublic, oldPublicCopy));
  if (ok && files.Move(newPublic, ownPublic)) {
    if (files.Move(newPrivate, ownPrivate)) {
      RemoveAll(files, {oldPublicCopy});
      return true;
    }
    // The new public file is in place but its private part is not: put the old one back.
    if (hadPublic)
      files.Move(oldPublicCopy, ownPublic);
    else
      files.Delete(ownPublic);
  }
  RemoveAll(files, {newPublic, newPrivate, oldPublicCopy});
  return false;
}

bool ECCCreateOwnCert(platform::UserInterface& ui, const fs::path& appDataFolder, ECCKeyFileOps* ops) {
  ui.MessageDlg(kIntro, platform::MsgKind::Information, platform::MsgButtons::OK);
  Text email;
  while (email.empty()) email = ui.InputBox(kCaption, kEmailPrompt, Text());
  Text password = AskPassword(ui);
  std::string password8 = platform::TextToUtf8(password);
  engine::WipeAndClear(password);
  struct WipePassword {
    std::string& s;
    ~WipePassword() { engine::WipeAndClear(s); }
  } wipe{password8};

  bool created = false;
  fs::path folder;
  if (!appDataFolder.empty()) {
    folder = appDataFolder / "kov_certs";
    try {
      platform::CreateDirectories(folder);
      created = ECCCreateCertFiles(folder.string() + "/", platform::TextToUtf8(email), password8, ops);
    } catch (const platform::PlatformError&) {
      created = false;
    }
  }
  engine::WipeAndClear(password8);
  if (created) {
    ui.ShowMessage(Text(kCreated) + platform::TextFromPath(folder) + u"/" + email);
    currentECCCert.myECCCertName = email;
    engine::WipeAndClear(currentECCCert.myECCCertPasswd);
    return true;
  }
  ui.ShowMessage(kFailed);
  currentECCCert.myECCCertName.clear();
  engine::WipeAndClear(currentECCCert.myECCCertPasswd);
  return false;
}

bool ECCCreateOwnCert() {
  platform::UserInterface& ui = platform::Machine().Ui();
  const Text appData = marking::GetSpecialFolderPath(marking::CSIDL_APPDATA);
  return ECCCreateOwnCert(ui, platform::PathFromText(appData));
}

}  // namespace addin
