// The certificate commands of Outlook: show and test the own certificate, create (or replace)
// the own key pair and record its name in the per-user file, import correspondents' public
// certificates from a mail's attachments, list the public certificates at hand and attach
// the own public certificate to a mail.
#include "addin/certificate_commands.h"

#include <exception>
#include <string>

#include "addin/attachment_renaming.h"
#include "addin/kov_crypt.h"
#include "addin/outlook_props.h"
#include "engine/ecc_certificate.h"
#include "engine/issuer_code.h"
#include "engine/secure_wipe.h"
#include "marking/json.h"
#include "marking/special_folders.h"
#include "marking/user_config.h"
#include "os/file_names.h"
#include "os/files.h"
#include "office/outlook/outlook_host.h"
#include "os/platform_error.h"
#include "ui/ribbon.h"

namespace addin {

namespace fs = std::filesystem;
namespace ol = office::outlook;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;

namespace {

const char16_t kPublicExtension[] = u".public";
constexpr size_t kPublicExtensionLength = 7;
// Where an attached file is put while it is checked (inside the certificate folder, a name
// no listing or lookup takes for a certificate).
const char kImportWorkFile[] = ".import.public.tmp";

Text Decimal(int n) { return os::Utf8ToText(std::to_string(n)); }

// The file name's extension is ".public", compared in upper case.
bool HasPublicExtension(const Text& fileName) { return os::UpperFileExt(fileName) == u".PUBLIC"; }

// Records the own certificate name in the per-user file: its "ECC" object is replaced by one
// holding only "myCert". The file is read right before it is written and replaced atomically;
// a missing file is started afresh, a file that does not parse is left alone (error).
void RecordOwnCertName(const Text& name) {
  auto record = [&name](marking::JsonNode& doc) {
    marking::JsonNode ecc = marking::JsonNode::Object();
    ecc.Put(marking::kUserDataMyCert, marking::JsonNode::String(name));
    doc.Put(marking::kUserDataECC, std::move(ecc));
  };
  try {
    // Under the per-user file's lock: a missing file is started afresh.
    marking::UpdateUserData(record, true);
  } catch (const os::PlatformError& e) {
    throw os::PlatformError(std::string(e.what()) + " The certificate name " + os::TextToUtf8(name) +
                                  " was not recorded in it.");
  }
}

enum class ImportResult { Saved, Kept, Refused };

}  // namespace

// ------------------------------------------------------------------ shared helpers

Text ReadMyCertName() { return marking::LoadUserConfiguration(); }

Text CertFolderText() { return marking::ECCCertFolder(marking::GetSpecialFolderPath(marking::CSIDL_APPDATA)) + u"/"; }

std::optional<fs::path> CertFilePath(const Text& name, bool isPublic) {
  const std::string name8 = os::TextToUtf8(name);
  if (!marking::IsSafeECCCertName(name8) || !os::IsSafeLeafName(name)) return std::nullopt;
  try {
    return fs::path(marking::getECCCertFileName(name8, isPublic));
  } catch (const os::PlatformError&) {
    return std::nullopt;
  }
}

Text TfrmCertList::ConsoleView() const {
  Text v = Caption + u"\n" + Label1.Caption;
  if (ListBox1.Items.empty()) v += u"\n (none)";
  for (const Text& item : ListBox1.Items) v += u"\n " + item;
  return v;
}

// ------------------------------------------------------------------ own certificate

int TCertificateCommands::ECCCertTestOwnCert() {
  const Text name = ReadMyCertName();
  int flags = 0;
  if (name.empty()) flags |= kOwnCertNoName;
  const std::optional<fs::path> priv = CertFilePath(name, false);
  if (!priv || !os::FileExists(*priv)) flags |= kOwnCertNoPrivate;
  const std::optional<fs::path> pub = CertFilePath(name, true);
  if (!pub || !os::FileExists(*pub)) flags |= kOwnCertNoPublic;
  if (name != currentECCCert.myECCCertName) {
    currentECCCert.myECCCertName = name;
  }
  return flags;
}

bool TCertificateCommands::ECCCertCheckOwnCert(bool generate) {
  ui::UserInterface& ui = state_.Ui();
  const int flags = ECCCertTestOwnCert();
  const Text folder = CertFolderText();
  bool create = false;
  const Text question = Text(u"Should a new Certificate be created?") + u"\r" +
                        u"(if YES a new Certificate will be created; if NO you need to copy the Private Key back in "
                        u"the above folder";
  if (flags & kOwnCertNoName) {
    ui.MessageDlg(u"You have not yet created a Digital Certificate (Public/Private Key-Pair to encrypt attachments.\r"
                  u"(the certificate will be created now)",
                  MsgKind::Information, MsgButtons::OK);
    create = true;
  } else if (flags & kOwnCertNoPrivate) {
    create = ui.MessageDlg(u"The Private Key of your Certificate is not fully available in the necessary folder:\r" +
                               folder + u"\r" + question,
                           MsgKind::Warning, MsgButtons::YesNo) == MsgButton::Yes;
  } else if (flags & kOwnCertNoPublic) {
    create = ui.MessageDlg(u"The Public Key of your Certificate is not fully available in the necessary folder:\r" +
                               folder + u"\r" + question,
                           MsgKind::Warning, MsgButtons::YesNo) == MsgButton::Yes;
  }
  if (flags == 0 && generate) {
    create = ui.MessageDlg(u"You have a Digital Certificate for: " + ReadMyCertName() + u"\r" +
                               u"the certificate is in the folder: " + folder + u"\r" +
                               u"Should a new Certificate be created? if so the current one will be overwritten and "
                               u"cannot be used anymore" +
                               u"\"" + u"\r" + u"(WARNING: if YES the current Certificate will be overwritten)" +
                               u"\r" + u"(if NO the current Certificate will stay in place)",
                           MsgKind::Warning, MsgButtons::YesNo) == MsgButton::Yes;
  }
  if (!create) return flags == 0;
  const Text appData = marking::GetSpecialFolderPath(marking::CSIDL_APPDATA);
  if (!ECCCreateOwnCert(ui, os::PathFromText(appData))) {
    // (The failed creation has emptied the in-memory name.)
    return false;
  }
  RecordOwnCertName(currentECCCert.myECCCertName);
  return true;
}

bool TCertificateCommands::testECCCert(const Text& certName, const Text& certPasswd) {
  const std::optional<fs::path> pub = CertFilePath(certName, true);
  const std::optional<fs::path> priv = CertFilePath(certName, false);
  if (!pub || !priv) return false;
  engine::RawByteString probe = kCertProbeText;
  engine::RawByteString enc = ECCEncryptStr(probe, *pub);
  if (enc.empty()) return false;
  engine::RawByteString dec = ECCDecryptStr(enc, *priv, certPasswd);
  const bool ok = dec == kCertProbeText;
  engine::WipeAndClear(dec);
  return ok;
}

// Show My Certificate
void TCertificateCommands::ShowMyCertificate() {
  const Text name = ReadMyCertName();
  if (!name.empty())
    state_.Ui().MessageDlg(u"Your Certificate is: " + name, MsgKind::Information, MsgButtons::OK);
  else
    state_.Ui().MessageDlg(u"You have no Certificate.\r(use the Generate My Certificate command)", MsgKind::Warning,
                    MsgButtons::OK);
}

// Test My Certificate
void TCertificateCommands::TestMyCertificate() {
  ui::UserInterface& ui = state_.Ui();
  const int flags = ECCCertTestOwnCert();
  if (flags == 0) {
    const Text name = ReadMyCertName();
    // The key is typed masked and wiped once the test has run.
    Text key;
    struct Wipe {
      Text& t;
      ~Wipe() { engine::WipeAndClear(t); }
    } wipe{key};
    const bool given = ui.InputPassword(u"Which key protects your Certificate: " + name, u"Enter Certificate Key", key);
    const bool ok = given && !key.empty() && testECCCert(name, key);
    engine::WipeAndClear(key);
    if (ok)
      ui.MessageDlg(u"Congratlation your Certificate (" + name + u") and Key are matching and work properly",
                    MsgKind::Information, MsgButtons::OK);
    else
      ui.MessageDlg(u"Warning. Your entered Certificate Key is not correct\r(please try again)", MsgKind::Warning,
                    MsgButtons::OK);
    return;
  }
  const Text folder = CertFolderText();
  if (flags & kOwnCertNoName)
    ui.MessageDlg(u"You have not yet created a Digital Certificate.\r(use the Generate My Certificate and share it "
                  u"with your email correspondences)",
                  MsgKind::Warning, MsgButtons::OK);
  else if (flags & kOwnCertNoPrivate)
    ui.MessageDlg(u"The Private Key of your Certificate is not in the necessary folder:\r" + folder + u"\r" +
                      u"(copy the Private Key back in the above folder)",
                  MsgKind::Warning, MsgButtons::OK);
  else
    ui.MessageDlg(u"The Public Key of your Certificate is not in the necessary folder:\r" + folder + u"\r" +
                      u"(copy the Private Key back in the above folder)",
                  MsgKind::Warning, MsgButtons::OK);
}

// Generate my Certificate
void TCertificateCommands::GenerateMyCertificate() {
  if (!ECCCertCheckOwnCert(true))
    state_.Ui().ShowMessage(
        u"ERROR - You have not generated a Private/Public Key-Pair, therefore no encryption possible\r(generate a "
        u"Public/Private Key-Pair)");
}

// ------------------------------------------------------------------ public certificates

// Show Available Public Keys
void TCertificateCommands::ShowPublicKeys() {
  if (!frmCertList) frmCertList = std::make_shared<TfrmCertList>();
  // Without a certificate folder (no key pair ever made) there is nothing to list: the
  // missing folder is reported as an error, not shown as an empty list.
  const Text appData = marking::GetSpecialFolderPath(marking::CSIDL_APPDATA);
  const fs::path folder = os::PathFromText(marking::ECCCertFolder(appData));
  if (appData.empty() || !os::DirectoryExists(folder))
    throw os::PlatformError("Could not find a part of the path '" + os::TextToUtf8(CertFolderText()) +
                                  "'.");
  std::vector<Text> names;
  for (const fs::path& file : os::ListFilesWithSuffix(folder, ".public")) {
    const Text leaf = os::TextFromPath(file.filename());
    if (leaf.size() > kPublicExtensionLength) names.push_back(leaf.substr(0, leaf.size() - kPublicExtensionLength));
  }
  frmCertList->ListBox1.Items = std::move(names);
  frmCertList->Visible = true;
  state_.Ui().ShowModal(*frmCertList);
  frmCertList->Visible = false;
}

// Safe a Public Key (from attachment)
void TCertificateCommands::SavePublicKey() {
  ui::UserInterface& ui = state_.Ui();
  int count = 0;
  bool overwriteAll = false;
  auto report = [&] {
    ui.MessageDlg(u"INFORMATION: " + Decimal(count) + u" public certificates saved", MsgKind::Information,
                  MsgButtons::OK);
  };
  auto refuse = [&](const Text& fileName, const Text& why) {
    ui.MessageDlg(u"WARNING - The public key " + fileName + u" was not saved: " + why, MsgKind::Warning,
                  MsgButtons::OK);
    return ImportResult::Refused;
  };

  // One attachment: checked as a certificate, stored under the address it is for.
  auto import = [&](ol::Attachment& attachment, const Text& fileName) -> ImportResult {
    // The address the file is named after: its name without the extension. It must be a
    // plain file name inside the certificate folder.
    const Text name = fileName.substr(0, fileName.size() - kPublicExtensionLength);
    const std::optional<fs::path> target = CertFilePath(name, true);
    if (!target || !os::IsSafeLeafName(name + kPublicExtension))
      return refuse(fileName, u"its name is not an e-mail address that can name a certificate file.");

    // The attached file is copied into a work file of the certificate folder and read as a
    // certificate there; only a certificate whose content check and own signature hold is
    // taken.
    engine::TECCCertificate cert;
    {
      const os::RemoveFileOnExit work(os::PerProcessPath(target->parent_path() / kImportWorkFile));
      attachment.SaveAsFile(os::TextFromPath(work.Path()));
      if (!cert.FromFile(work.Path()) || !cert.VerifySelfSignature())
        return refuse(fileName, u"it is not a valid public certificate (damaged, or its signature does not hold).");
    }
    // The certificate must be the one of that address: its issuer is the address's code.
    engine::TECCCertificateIssuer issuer{};
    engine::IssuerFromText(os::TextToUtf8(name), issuer);
    if (issuer != cert.Signed().Issuer)
      return refuse(fileName, u"the certificate in it does not belong to " + name + u".");
    // The own public certificate is never replaced from outside.
    for (const Text& own : {currentECCCert.myECCCertName, ReadMyCertName()}) {
      const std::optional<fs::path> ownPublic = CertFilePath(own, true);
      if (ownPublic && *ownPublic == *target)
        return refuse(fileName, u"it would replace the public key of your own certificate.");
    }
    if (os::FileExists(*target) && !overwriteAll) {
      const MsgButton answer = ui.MessageDlg(
          u"WARNING - Certifcate exists already: " + fileName + u"\r" +
              u"(press Yes to override this file, ALL to override all files, no to keep the existing file)",
          MsgKind::Confirmation, MsgButtons::YesNoAll);
      if (answer == MsgButton::All) overwriteAll = true;
      if (answer != MsgButton::Yes && answer != MsgButton::All) return ImportResult::Kept;
    }
    // Stored in the standard layout, written from the checked content (not the bytes as
    // they came).
    if (!cert.SaveToPublicFile(*target))
      throw os::PlatformError("The public key " + os::TextToUtf8(fileName) + " could not be saved to " +
                                    target->string() + ".");
    return ImportResult::Saved;
  };

  try {
    if (std::shared_ptr<ol::OutlookItem> mail = GetActiveMailItem(state_.host.FOutlook)) {
      ol::Attachments& attachments = mail->Attachments();
      const int n = attachments.Count();
      for (int i = 1; i <= n; ++i) {
        std::shared_ptr<ol::Attachment> attachment = attachments.Item(i);
        const Text fileName = attachment->FileName();
        if (!HasPublicExtension(fileName)) continue;
        if (import(*attachment, fileName) == ImportResult::Saved) ++count;
      }
    }
  } catch (...) {
    report();
    throw;
  }
  report();
}

// Attach my Public Key
void TCertificateCommands::AttachMyPublicKey() {
  const Text name = currentECCCert.myECCCertName;
  const std::optional<fs::path> pub = CertFilePath(name, true);
  if (!pub || !os::FileExists(*pub)) {
    state_.Ui().MessageDlg(u"ERROR: Your Public Key File does not exist\r(copy the file back to the folder, or restart "
                    u"Outlook to generate a new certificate)",
                    MsgKind::Error, MsgButtons::Abort);
    return;
  }
  std::shared_ptr<ol::OutlookItem> mail = GetActiveMailItem(state_.host.FOutlook);
  if (!mail) return;
  mail->Attachments().Add(os::TextFromPath(*pub), 0, kAppendPosition, name);
  mail->Save();
}

// ------------------------------------------------------------------ installation

}  // namespace addin
