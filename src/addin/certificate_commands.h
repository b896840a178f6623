#pragma once
// The certificate commands of Outlook: the user's own key pair (show, test, generate), the
// public certificates of correspondents (import from a mail's attachments, list) and the own
// public certificate attached to a mail (TCertificateCommands below), and what the commands
// share with tests and other units.
//
// Files: the certificate folder is the application-data folder + "/kov_certs/"; the own key
// files are named after the own certificate name (an e-mail address) + ".public" and
// ".private"; imported public certificates are stored as the address they belong to +
// ".public", so a recipient's certificate is found by the recipient's address.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addin/module_state.h"
#include "os/files.h"
#include "os/text.h"
#include "ui/user_interface.h"

namespace addin {

using os::Text;

// Bits of the own-certificate flags (TCertificateCommands::ECCCertTestOwnCert).
inline constexpr int kOwnCertNoName = 1;     // the per-user file names no own certificate
inline constexpr int kOwnCertNoPrivate = 2;  // the own private-key file is missing
inline constexpr int kOwnCertNoPublic = 4;   // the own public-certificate file is missing

// The text the password test encrypts and expects back.
inline constexpr char kCertProbeText[] = "123";

// The per-user file's "ECC"."myCert": the own certificate name; empty when the file is
// missing or does not parse, or names none.
Text ReadMyCertName();

// The certificate folder as shown in messages: the application-data folder + "/kov_certs/".
Text CertFolderText();

// The key file of a certificate name (public or private); nothing for a name that would not
// stay inside the certificate folder (empty, separators, "..", control characters) or when
// the application-data folder is unavailable.
std::optional<os::fs::path> CertFilePath(const Text& name, bool isPublic);

// The certificate list window: the names of the public certificates at hand.
class TfrmCertList : public ui::IModalForm {
 public:
  Text FormName() const override { return u"frmCertList"; }
  Text ConsoleView() const override;

  const Text Caption = u"Certificate List";
  static constexpr int ClientWidth = 497;
  static constexpr int ClientHeight = 297;
  struct {
    const Text Caption = u"Available Certificates in your Certificate Store";
    const Text FontName = u"Tahoma";
    const int FontHeight = 16;
  } Label1;
  struct {
    std::vector<Text> Items;
    const bool Sorted = false;
    const int Height = 265;
    const int ItemHeight = 18;
    const Text FontName = u"Calibri";
    const int FontHeight = 15;
    const Text Hint = u"You can use Certificate Encryption to Recipients listed here";
    const bool ShowHint = true;
  } ListBox1;
  bool Visible = false;
};

// Keeps a reference to the module state. The own certificate name lives in currentECCCert
// (addin/kov_crypt.h) and the per-user file. Errors of the files and of the host reach the
// caller (the framework's error box); the password test answers false for any failure.
class TCertificateCommands {
 public:
  explicit TCertificateCommands(TModuleState& state) : state_(state) {}

  // The own-certificate flags (kOwnCertNoName, kOwnCertNoPrivate, kOwnCertNoPublic); brings
  // currentECCCert's name into line with the per-user file.
  int ECCCertTestOwnCert();
  // Asks to create a missing key pair (or, with generate, to replace an existing one) and
  // records a new pair's name in the per-user file. True when a usable pair is there
  // afterwards.
  bool ECCCertCheckOwnCert(bool generate);
  // The password test: a probe encrypted for certName's public certificate comes back from
  // its private-key file opened with certPasswd.
  bool testECCCert(const Text& certName, const Text& certPasswd);

  void ShowMyCertificate();      // Show My Certificate
  void TestMyCertificate();      // Test My Certificate
  void GenerateMyCertificate();  // Generate my Certificate
  void ShowPublicKeys();         // Show Available Public Keys
  void SavePublicKey();          // Safe a Public Key (from attachment)
  void AttachMyPublicKey();      // Attach my Public Key

  // The certificate list window: created hidden at connection, freed at disconnection.
  void CreateForms() {
    if (!frmCertList) frmCertList = std::make_shared<TfrmCertList>();
  }
  void FreeForms() { frmCertList.reset(); }
  std::shared_ptr<TfrmCertList> frmCertList;

 private:
  TModuleState& state_;
};

}  // namespace addin
