#include "addin/kov_crypt.h"

#include <optional>
#include <string_view>
#include <vector>

#include "base/file_lock.h"
#include "base/work_files.h"
#include "engine/engine_exception.h"
#include "engine/issuer_code.h"
#include "engine/secure_wipe.h"
#include "marking/special_folders.h"
#include "os/files.h"
#include "os/platform_error.h"
#include "ui/user_interface.h"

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
    if (os::FileExists(p)) ops.Delete(p);
}

// Password prompts until two masked entries of at least 10 characters agree; a short
// password or two that differ are asked again. Nothing when a prompt is cancelled or closed.
std::optional<Text> AskPassword(ui::UserInterface& ui) {
  for (;;) {
    Text password;
    if (!ui.InputPassword(kCaption, kPasswordPrompt, password)) {
      engine::WipeAndClear(password);
      return std::nullopt;
    }
    if (password.size() < 10) {
      engine::WipeAndClear(password);
      continue;
    }
    Text again;
    if (!ui.InputPassword(kCaption, kConfirmPrompt, again)) {
      engine::WipeAndClear(again);
      engine::WipeAndClear(password);
      return std::nullopt;
    }
    const bool confirmed = again == password;
    engine::WipeAndClear(again);
    if (confirmed) return password;
    ui.ShowMessage(kMismatch);
    engine::WipeAndClear(password);
  }
}

// ---- the own key files and their replacement

const char kPreviousSuffix[] = ".previous";

fs::path PreviousOf(const fs::path& file) {
  fs::path p = file;
  p += kPreviousSuffix;
  return p;
}

// A name of 32 upper-case hexadecimal digits followed by `extension`: a file creation
// writes under its serial before moving it into place.
bool IsSerialNamed(const std::string& name, std::string_view extension) {
  if (name.size() != 32 + extension.size() || name.compare(32, std::string::npos, extension) != 0) return false;
  for (size_t i = 0; i < 32; ++i)
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'A' && name[i] <= 'F'))) return false;
  return true;
}

// The serial of a public-certificate file in hexadecimal; empty when it does not load.
std::string PublicFileSerial(const fs::path& file) {
  engine::TECCCertificate cert;
  if (!cert.FromFile(file)) return {};
  return engine::Hash128ToHex(cert.Signed().Serial);
}

// The lock that key-pair creations and their recovery in one folder hold: "<folder>.lock"
// beside the certificate folder, so the folder holds only certificates.
fs::path LockTarget(const fs::path& folder) {
  fs::path f = folder;
  if (!f.has_filename()) f = f.parent_path();
  return f;
}

// Puts the own pair of one address back together after a creation that was stopped: when
// the own ".public" is a new one whose private part still waits under its serial's name,
// the previous pair comes back (or, with none, the half-made pair goes). Copies of a
// previous pair are then removed. Call with the folder's lock held.
void RecoverPair(ECCKeyFileOps& ops, const fs::path& folder, const std::string& email) {
  const fs::path ownPublic = folder / (email + ".public");
  const fs::path ownPrivate = folder / (email + ".private");
  if (os::FileExists(ownPublic)) {
    const std::string serial = PublicFileSerial(ownPublic);
    const fs::path waiting = folder / (serial + ".private");
    if (!serial.empty() && os::FileExists(waiting)) {
      for (const fs::path& own : {ownPublic, ownPrivate}) {
        if (os::FileExists(PreviousOf(own)))
          ops.Move(PreviousOf(own), own);
        else if (os::FileExists(own))
          ops.Delete(own);
      }
      ops.Delete(waiting);
    }
  }
  RemoveAll(ops, {PreviousOf(ownPublic), PreviousOf(ownPrivate)});
}

// Recovery of every address in the folder, then the removal of what stopped creations left
// behind (serial-named files). Call with the folder's lock held.
void RecoverFolder(ECCKeyFileOps& ops, const fs::path& folder) {
  std::vector<std::string> serialFiles;
  std::vector<std::string> pending;
  for (const fs::path& entry : os::ListFolder(folder)) {
    const std::string name = entry.filename().string();
    if (IsSerialNamed(name, ".private") || IsSerialNamed(name, ".public") || IsSerialNamed(name, ".public.previous"))
      serialFiles.push_back(name);
    for (std::string_view suffix : {".public.previous", ".private.previous"}) {
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
          !IsSerialNamed(name, ".public.previous"))
        pending.push_back(name.substr(0, name.size() - suffix.size()));
    }
  }
  if (serialFiles.empty() && pending.empty()) return;
  // A mismatch needs a serial-named private file waiting; the address is found from the
  // public file whose serial names it.
  if (!serialFiles.empty()) {
    for (const fs::path& pub : os::ListFilesWithSuffix(folder, ".public")) {
      const std::string name = pub.filename().string();
      if (IsSerialNamed(name, ".public")) continue;
      pending.push_back(name.substr(0, name.size() - 7));
    }
  }
  for (const std::string& email : pending) RecoverPair(ops, folder, email);
  for (const std::string& name : serialFiles)
    if (os::FileExists(folder / name)) ops.Delete(folder / name);
}

}  // namespace

// Key files keep no mode bit beyond 0600.
bool ECCKeyFileOps::Move(const fs::path& from, const fs::path& to) { return os::MoveFile(from, to, 0600); }
bool ECCKeyFileOps::Copy(const fs::path& from, const fs::path& to) { return os::CopyFile(from, to); }
bool ECCKeyFileOps::Delete(const fs::path& path) { return os::DeleteFile(path); }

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
  std::string password = os::TextToUtf8(Password);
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
  if (!marking::IsSafeECCCertName(Email) || !os::IsSafeLeafName(Email)) return false;
  engine::TECCCertificateIssuer issuer;
  engine::IssuerFromText(Email, issuer);
  bool anyIssuerBit = false;
  for (uint8_t b : issuer) anyIssuerBit |= b != 0;
  if (!anyIssuerBit) return false;
  const fs::path folder(Folder);
  if (!os::DirectoryExists(folder)) return false;

  // One creation or recovery at a time in the folder (several host processes share it).
  std::optional<base::FileLock> lock;
  if (!base::TryFileCall([&] { lock.emplace(LockTarget(folder)); })) return false;
  RecoverFolder(files, folder);

  std::unique_ptr<engine::TECCCertificateSecret> key =
      engine::TECCCertificateSecret::CreateNew(nullptr, Email, 0, 0, true);
  const std::string serial = engine::Hash128ToHex(key->Signed().Serial);
  const fs::path newPrivate = folder / key->SaveToSecureFileName(0);
  const fs::path newPublic = folder / (serial + ".public");
  const fs::path ownPublic = folder / (Email + ".public");
  const fs::path ownPrivate = folder / (Email + ".private");

  // 1. The new pair under the serial's name, private part first.
  bool ok = key->SaveToSecureFiles(Password, folder, 1, kAFSplitStripes, kPrivateKeyPBKDF2Rounds, nullptr, false);
  ok = ok && key->SaveToPublicFile(newPublic);
  key.reset();  // zeroes the private key
  // 2. Copies of the old pair, so a creation stopped between the two moves below can be
  //    undone (RecoverPair): the new public file in place while its private part still
  //    waits under the serial's name.
  for (const fs::path& own : {ownPublic, ownPrivate})
    ok = ok && (!os::FileExists(own) || files.Copy(own, PreviousOf(own)));
  // 3. The moves, public first.
  if (ok && files.Move(newPublic, ownPublic)) {
    if (files.Move(newPrivate, ownPrivate)) {
      RemoveAll(files, {PreviousOf(ownPublic), PreviousOf(ownPrivate)});
      return true;
    }
    // The new public file is in place but its private part is not: the old pair comes back.
    RecoverPair(files, folder, Email);
  }
  RemoveAll(files, {newPublic, newPrivate, PreviousOf(ownPublic), PreviousOf(ownPrivate)});
  return false;
}

bool ECCRecoverCertFiles(const fs::path& folder, ECCKeyFileOps* ops) {
  if (!os::DirectoryExists(folder)) return true;
  ECCKeyFileOps defaultOps;
  try {
    base::FileLock lock(LockTarget(folder));
    base::RemoveStaleWorkFiles(folder);
    base::RemoveStalePerProcessFiles(folder / ".import.public.tmp");  // certificate imports
    RecoverFolder(ops ? *ops : defaultOps, folder);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ECCCreateOwnCert(ui::UserInterface& ui, const fs::path& appDataFolder, ECCKeyFileOps* ops) {
  auto failed = [&ui] {
    ui.ShowMessage(kFailed);
    currentECCCert.myECCCertName.clear();
    engine::WipeAndClear(currentECCCert.myECCCertPasswd);
    return false;
  };
  ui.MessageDlg(kIntro, ui::MsgKind::Information, ui::MsgButtons::OK);
  // An empty answer is asked again; a cancelled or closed prompt ends the creation.
  Text email;
  while (email.empty()) {
    email.clear();
    if (!ui.InputQuery(kCaption, kEmailPrompt, email)) return failed();
  }
  std::optional<Text> password = AskPassword(ui);
  if (!password) return failed();
  std::string password8 = os::TextToUtf8(*password);
  engine::WipeAndClear(*password);
  struct WipePassword {
    std::string& s;
    ~WipePassword() { engine::WipeAndClear(s); }
  } wipe{password8};

  bool created = false;
  fs::path folder;
  if (!appDataFolder.empty()) {
    folder = os::PathFromText(marking::ECCCertFolder(os::TextFromPath(appDataFolder)));
    try {
      os::CreateDirectories(folder);
      created = ECCCreateCertFiles(folder.string() + "/", os::TextToUtf8(email), password8, ops);
    } catch (const os::PlatformError&) {
      created = false;
    }
  }
  engine::WipeAndClear(password8);
  if (created) {
    ui.ShowMessage(Text(kCreated) + os::TextFromPath(folder) + u"/" + email);
    currentECCCert.myECCCertName = email;
    engine::WipeAndClear(currentECCCert.myECCCertPasswd);
    return true;
  }
  return failed();
}

bool ECCCreateOwnCert() {
  ui::UserInterface& ui = ui::Ui();
  const Text appData = marking::GetSpecialFolderPath(marking::CSIDL_APPDATA);
  return ECCCreateOwnCert(ui, os::PathFromText(appData));
}

}  // namespace addin
