// The certificate commands of Outlook: own-certificate flags, show/test/generate, the list of
// public keys, the import of public keys from attachments and attaching the own public key.
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "addin/certificate_commands.h"
#include "addin/kov_crypt.h"
#include "addin_fixture.h"
#include "engine/ecc_secret.h"

namespace {

namespace fs = std::filesystem;
using namespace addin;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using os::Text;
using os::TextFromPath;
using os::Utf8ToText;

// The expected texts are matched in full against what the prompts show, so each string here,
// including its "\r" line breaks, must stay identical to the text the commands produce.
const Text kIntro =
    u"Your Digital Certificate will be created now. This is a short process:\r 1. Enter your SMTP (Email) address\r "
    u"2. Enter and REMEMBER the password for protecting the private part of your certificate";
const Text kEmailPrompt = u"Enter your complete SMTP address (example: first.last@example.com)";
const Text kPasswordPrompt =
    u"Enter your certificate password (with minimum 10 characters)\rDONT FORGET THE PASSWORD IT CANNOT BE RECOVERED";
const Text kConfirmPrompt = u"Enter the same password again to confirm it";
const Text kNotGenerated =
    u"ERROR - You have not generated a Private/Public Key-Pair, therefore no encryption possible\r(generate a "
    u"Public/Private Key-Pair)";
const Text kWrongKey = u"Warning. Your entered Certificate Key is not correct\r(please try again)";
// Used both to create the own pair and to answer password prompts; tests also search the
// transcript for it to prove the typed key is never shown.
const char kPassword[] = "correct horse battery";

// Collects every entry below folder as a path relative to it, so a test can compare the whole
// contents at once; a missing folder gives an empty set instead of an exception from the iterator.
std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  if (fs::exists(folder))
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.insert(e.path().lexically_relative(folder).string());
  return names;
}

// A correspondent's public-certificate file (a fresh self-signed certificate for issuer).
std::string PublicFileFor(const std::string& issuer) {
  // Each call makes a new key, so two files for the same issuer carry different Base64 values;
  // ImportOverExistingKeys relies on this to tell an old stored key from a new one.
  auto key = engine::TECCCertificateSecret::CreateNew(nullptr, issuer, 0, 0, true);
  return key->ToPublicFileText();
}

// The "Base64" member of a public-certificate file.
std::string Base64Of(const std::string& fileText) {
  // Falls back to an empty string when the member is absent, so a comparison against a damaged or
  // missing file fails instead of throwing.
  return engine::ECCJsonTopLevelString(fileText, "Base64").value_or("");
}

class CertificateCommands : public addintest::ModuleFixture {
 protected:
  // The own certificate name lives in the global currentECCCert, which outlives a test; clearing
  // it here and in TearDown keeps one test's name from leaking into the next.
  void SetUp() override {
    ModuleFixture::SetUp();
    currentECCCert.myECCCertName.clear();
  }
  void TearDown() override {
    ModuleFixture::TearDown();
    currentECCCert.myECCCertName.clear();
  }

  fs::path Certs() const { return AppData() / "kov_certs"; }
  fs::path UserData() const { return AppData() / "SentravaleUserData.json"; }
  // The trailing "/" matches how the folder appears inside the warning texts compared below.
  Text Folder() const { return TextFromPath(Certs()) + u"/"; }

  // Writes the raw JSON text with myCert spliced in as given, plus a "categories" member that the
  // generate tests check survives the name being recorded.
  void WriteUserData(const std::string& myCert) {
    testsupport::WriteFileBytes(UserData(), R"({"categories":["A"],"ECC":{"myCert":")" + myCert + R"("}})");
  }
  void MakeOwnPair(const std::string& name, const std::string& password = kPassword) {
    // The folder must exist before ECCCreateCertFiles writes into it; the folder is passed with a
    // trailing "/" and the pair is named name.private and name.public.
    os::CreateDirectories(Certs());
    // ASSERT stops the test here, since every later step assumes a usable pair.
    ASSERT_TRUE(ECCCreateCertFiles(Certs().string() + "/", name, password));
  }
  // The creation dialog answered with an address and a password.
  void ExpectCreation(const Text& email, const Text& password) {
    // Queued in the order the creation dialog asks: the intro, the address, then the password and
    // its confirmation, both answered alike so the confirmation matches.
    ui.ExpectMessage(kIntro, MsgKind::Information, MsgButtons::OK, MsgButton::OK);
    ui.ExpectInput(kEmailPrompt, email);
    ui.ExpectPassword(kPasswordPrompt, password);
    ui.ExpectPassword(kConfirmPrompt, password);
  }
  void ExpectAnyShowMessage() {
    // Only the kind is set, so any text is accepted; used where the exact message, such as one
    // holding a path, is not under test.
    ui::Expectation e;
    e.kind = ui::PromptKind::ShowMessage;
    ui.Expect(e);
  }
  void ExpectErrorBox() {
    ui::Expectation e;
    e.kind = ui::PromptKind::ErrorBox;
    ui.Expect(e);
  }
  // For a count of 2 the expected text is "INFORMATION: 2 public certificates saved".
  void ExpectSaved(int count) {
    ui.ExpectMessage(u"INFORMATION: " + Utf8ToText(std::to_string(count)) + u" public certificates saved",
                     MsgKind::Information, MsgButtons::OK, MsgButton::OK);
  }
  void ExpectRefused(const Text& fileName, const Text& why) {
    ui.ExpectMessage(u"WARNING - The public key " + fileName + u" was not saved: " + why, MsgKind::Warning,
                     MsgButtons::OK, MsgButton::OK);
  }
  // The answer chosen here decides whether this file, all remaining files or none are overwritten.
  void ExpectExists(const Text& fileName, MsgButton answer) {
    ui.ExpectMessage(u"WARNING - Certifcate exists already: " + fileName +
                         u"\r(press Yes to override this file, ALL to override all files, no to keep the existing "
                         u"file)",
                     MsgKind::Confirmation, MsgButtons::YesNoAll, answer);
  }
  // A received mail with attachments, open in a reading window.
  std::shared_ptr<office::outlook::OutlookItem> OpenMailWith(
      const std::vector<std::pair<Text, std::string>>& attachments) {
    // A received mail opened in a reading window is what the import command reads its attachments
    // from.
    auto mail = outlook.Receive(u"bob@example.com", u"my key", u"here it is");
    for (const auto& [name, content] : attachments) mail->Attachments().AddContent(name, content, false);
    outlook.Open(mail);
    return mail;
  }
  // Clicks the reading-window button; the result only says the ribbon handled the click, while the
  // outcome is checked through the queued prompts and files.
  void Import() { EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook_ReadMail.sealora.savePublicKey")); }
};

TEST_F(CertificateCommands, OwnCertificateFlagsAndShowMyCertificate) {
  ConnectAndStart();
  struct Case {
    // An empty string and nullptr both count as no name, which the expected flags below show.
    const char* userData;  // the per-user file's "myCert"; nullptr: no file
    bool privateFile, publicFile;
    int flags;
  } cases[] = {
      {nullptr, false, false, 7}, {"", false, false, 7},          {"-", false, false, 6},
      {"me@example.org", false, false, 6}, {"me@example.org", true, false, 4}, {"me@example.org", false, true, 2},
      {"me@example.org", true, true, 0},   {"../me@example.org", false, false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userData ? c.userData : "no file");
    // Each case starts from an empty folder and no per-user file, so files from the previous case
    // do not count.
    fs::remove_all(Certs());
    fs::remove(UserData());
    if (c.userData) WriteUserData(c.userData);
    os::CreateDirectories(Certs());
    if (c.privateFile) testsupport::WriteFileBytes(Certs() / "me@example.org.private", "x");
    if (c.publicFile) testsupport::WriteFileBytes(Certs() / "me@example.org.public", "x");
    // A stale name is set first so the check below proves the name is reloaded from the file, not
    // kept from memory.
    currentECCCert.myECCCertName = u"stale";
    EXPECT_EQ(module.Certificates().ECCCertTestOwnCert(), c.flags);
    // The in-memory name follows the file.
    EXPECT_EQ(currentECCCert.myECCCertName, Utf8ToText(c.userData ? c.userData : ""));

    // Any non-empty name, even "-", is shown as the certificate; otherwise the warning points to
    // the generate command.
    if (c.userData && *c.userData)
      ui.ExpectMessage(u"Your Certificate is: " + Utf8ToText(c.userData), MsgKind::Information, MsgButtons::OK,
                       MsgButton::OK);
    else
      ui.ExpectMessage(u"You have no Certificate.\r(use the Generate My Certificate command)", MsgKind::Warning,
                       MsgButtons::OK, MsgButton::OK);
    EXPECT_TRUE(framework->ClickRibbon(u"rtOLExplorer.sealora.showMyCertificate"));
    ui.VerifyAllAnswered();
  }
}

TEST_F(CertificateCommands, TestMyCertificate) {
  ConnectAndStart();
  auto test = [&] { EXPECT_TRUE(framework->ClickRibbon(u"rtOLExplorer.sealora.testMyCertificate")); };
  // Missing name, private and public file: one message each, no key asked.
  WriteUserData("");
  // With no name the command stops after this one warning and asks for no key.
  ui.ExpectMessage(u"You have not yet created a Digital Certificate.\r(use the Generate My Certificate and share it "
                   u"with your email correspondences)",
                   MsgKind::Warning, MsgButtons::OK, MsgButton::OK);
  test();
  ui.VerifyAllAnswered();
  WriteUserData("me@example.org");
  MakeOwnPair("me@example.org");
  // Moving the private file aside, then restoring it before the next step, tests each missing file
  // on its own against the same pair.
  fs::rename(Certs() / "me@example.org.private", Certs() / "away");
  ui.ExpectMessage(u"The Private Key of your Certificate is not in the necessary folder:\r" + Folder() +
                       u"\r(copy the Private Key back in the above folder)",
                   MsgKind::Warning, MsgButtons::OK, MsgButton::OK);
  test();
  ui.VerifyAllAnswered();
  fs::rename(Certs() / "away", Certs() / "me@example.org.private");
  fs::rename(Certs() / "me@example.org.public", Certs() / "away");
  ui.ExpectMessage(u"The Public Key of your Certificate is not in the necessary folder:\r" + Folder() +
                       u"\r(copy the Private Key back in the above folder)",
                   MsgKind::Warning, MsgButtons::OK, MsgButton::OK);
  test();
  ui.VerifyAllAnswered();
  fs::rename(Certs() / "away", Certs() / "me@example.org.public");

  // Both files: the key is asked masked; the right key passes, a wrong, empty or cancelled
  // one does not.
  const Text caption = u"Which key protects your Certificate: me@example.org";
  // A nullopt key stands for a cancelled password prompt, an empty Text for an empty answer; only
  // the exact password passes, a one-character variation fails.
  struct Case {
    std::optional<Text> key;
    bool ok;
  } cases[] = {{Utf8ToText(kPassword), true}, {Text(u"correct horse battery!"), false}, {Text(), false},
               {std::nullopt, false}};
  for (const Case& c : cases) {
    ui.ExpectPassword(u"Enter Certificate Key", c.key);
    if (c.ok)
      ui.ExpectMessage(u"Congratlation your Certificate (me@example.org) and Key are matching and work properly",
                       MsgKind::Information, MsgButtons::OK, MsgButton::OK);
    else
      ui.ExpectMessage(kWrongKey, MsgKind::Warning, MsgButtons::OK, MsgButton::OK);
    test();
    ui.VerifyAllAnswered();
  }
  // The caption of the masked prompt names the certificate, so it appears in the transcript even
  // though the typed key must not.
  EXPECT_NE(ui.TranscriptText().find(os::TextToUtf8(caption)), std::string::npos);
  // The key never appears in what was shown.
  EXPECT_EQ(ui.TranscriptText().find(kPassword), std::string::npos);

  // The password test itself, also for names that would leave the folder.
  EXPECT_TRUE(module.Certificates().testECCCert(u"me@example.org", Utf8ToText(kPassword)));
  EXPECT_FALSE(module.Certificates().testECCCert(u"me@example.org", u"wrong password"));
  EXPECT_FALSE(module.Certificates().testECCCert(u"", Utf8ToText(kPassword)));
  // A name climbing out of the certificate folder finds no file and fails even with the right
  // password.
  EXPECT_FALSE(module.Certificates().testECCCert(u"../kov_certs/me@example.org", Utf8ToText(kPassword)));
}

TEST_F(CertificateCommands, GenerateOnAFreshFileRecordsTheName) {
  ConnectAndStart();
  WriteUserData("");
  ui.ExpectMessage(u"You have not yet created a Digital Certificate (Public/Private Key-Pair to encrypt attachments.\r"
                   u"(the certificate will be created now)",
                   MsgKind::Information, MsgButtons::OK, MsgButton::OK);
  ExpectCreation(u"me@example.org", Utf8ToText(kPassword));
  // The success message ends with the folder and address without an extension, the common stem of
  // both key files.
  ui.ExpectShowMessage(
      u"congratulation - your certificate has been created.\rIt has a public part and a private part. Share the "
      u"public part with everyone who should be able to send you encrypted attachments.\rPath:" +
      TextFromPath(Certs()) + u"/me@example.org");
  EXPECT_TRUE(framework->ClickRibbon(u"rtOLExplorer.sealora.generateCertificate"));
  ui.VerifyAllAnswered();
  // Exactly the two key files exist, so creation leaves no temporary file in the folder.
  EXPECT_EQ(FilesIn(Certs()), (std::set<std::string>{"me@example.org.private", "me@example.org.public"}));
  EXPECT_EQ(currentECCCert.myECCCertName, u"me@example.org");
  // The per-user file keeps its other members; "ECC" holds only the name.
  auto doc = marking::ParseFile(UserData());
  ASSERT_TRUE(doc);
  // "ECC" is rewritten to hold only myCert while "categories" keeps its value, so recording the
  // name does not discard other members.
  EXPECT_EQ(doc->Get(u"ECC")->AsJSon(), u"{\"myCert\":\"me@example.org\"}");
  EXPECT_EQ(doc->Get(u"categories")->AsJSon(), u"[\"A\"]");
  EXPECT_EQ(ReadMyCertName(), u"me@example.org");
  EXPECT_EQ(module.Certificates().ECCCertTestOwnCert(), 0);
  EXPECT_TRUE(module.Certificates().testECCCert(u"me@example.org", Utf8ToText(kPassword)));
  // The typed password is nowhere in the transcript.
  EXPECT_EQ(ui.TranscriptText().find(kPassword), std::string::npos);

  // With a pair in place, the check without generate asks nothing.
  ui.ClearTranscript();
  // With a complete pair the check returns true without any prompt, as the empty transcript shows.
  EXPECT_TRUE(module.Certificates().ECCCertCheckOwnCert(false));
  EXPECT_TRUE(ui.Transcript().empty()) << ui.TranscriptText();
}

TEST_F(CertificateCommands, GenerateWithAPairInPlace) {
  ConnectAndStart();
  WriteUserData("me@example.org");
  MakeOwnPair("me@example.org");
  // Snapshot of the public file, to show that answering No or a failed creation leaves it byte for
  // byte unchanged.
  const std::string before = testsupport::ReadFileBytes(Certs() / "me@example.org.public");
  const Text replace =
      u"You have a Digital Certificate for: me@example.org\rthe certificate is in the folder: " + Folder() +
      u"\rShould a new Certificate be created? if so the current one will be overwritten and cannot be used "
      u"anymore\"\r(WARNING: if YES the current Certificate will be overwritten)\r(if NO the current Certificate "
      u"will stay in place)";
  // No: nothing changes, no error.
  ui.ExpectMessage(replace, MsgKind::Warning, MsgButtons::YesNo, MsgButton::No);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.sealora.generateCertificate"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(testsupport::ReadFileBytes(Certs() / "me@example.org.public"), before);

  // Yes, then a creation that fails (an address that is no file name): the error, the file
  // and the pair untouched.
  const std::string userData = testsupport::ReadFileBytes(UserData());
  ui.ExpectMessage(replace, MsgKind::Warning, MsgButtons::YesNo, MsgButton::Yes);
  // An address containing "/" and ".." cannot name a certificate file, so creation fails after the
  // dialog.
  ExpectCreation(u"evil/../me@example.org", Utf8ToText(kPassword));
  // The failure is reported twice: first the creation error, then that no key pair exists.
  ui.ExpectShowMessage(u"unable to create certificate");
  ui.ExpectShowMessage(kNotGenerated);
  framework->ClickRibbon(u"rtSentravaleOutlook.sealora.generateCertificate");
  ui.VerifyAllAnswered();
  // The per-user file is compared whole, so a failed creation records no name.
  EXPECT_EQ(testsupport::ReadFileBytes(UserData()), userData);
  EXPECT_EQ(testsupport::ReadFileBytes(Certs() / "me@example.org.public"), before);
  EXPECT_EQ(FilesIn(Certs()), (std::set<std::string>{"me@example.org.private", "me@example.org.public"}));

  // Yes with another address: the new pair, and its name recorded.
  ui.ExpectMessage(replace, MsgKind::Warning, MsgButtons::YesNo, MsgButton::Yes);
  ExpectCreation(u"new@example.org", u"another long password");
  ExpectAnyShowMessage();
  framework->ClickRibbon(u"rtSentravaleOutlook.sealora.generateCertificate");
  ui.VerifyAllAnswered();
  EXPECT_EQ(ReadMyCertName(), u"new@example.org");
  // The new pair opens with its own password, proving it replaced the old record.
  EXPECT_TRUE(module.Certificates().testECCCert(u"new@example.org", u"another long password"));
}

TEST_F(CertificateCommands, MissingKeyFileQuestions) {
  ConnectAndStart();
  // A completed file ("-"): the private-key question; No leaves no usable pair.
  WriteUserData("-");
  const Text rest = u"\rShould a new Certificate be created?\r(if YES a new Certificate will be created; if NO you "
                    u"need to copy the Private Key back in the above folder";
  ui.ExpectMessage(u"The Private Key of your Certificate is not fully available in the necessary folder:\r" +
                       Folder() + rest,
                   MsgKind::Warning, MsgButtons::YesNo, MsgButton::No);
  // Answering No leaves no usable pair, which is reported as no key pair for encryption.
  ui.ExpectShowMessage(kNotGenerated);
  framework->ClickRibbon(u"rtOLExplorer.sealora.generateCertificate");
  ui.VerifyAllAnswered();
  // Only the public file missing: its question; the check without generate returns false on No.
  WriteUserData("me@example.org");
  MakeOwnPair("me@example.org");
  fs::remove(Certs() / "me@example.org.public");
  ui.ExpectMessage(u"The Public Key of your Certificate is not fully available in the necessary folder:\r" +
                       Folder() + rest,
                   MsgKind::Warning, MsgButtons::YesNo, MsgButton::No);
  // With generate off, a No to the public key question makes the check return false.
  EXPECT_FALSE(module.Certificates().ECCCertCheckOwnCert(false));
  ui.VerifyAllAnswered();
}

TEST_F(CertificateCommands, NameNotRecordedInAFileThatDoesNotParse) {
  ConnectAndStart();
  // The text is not valid JSON, so the name cannot be stored in it.
  testsupport::WriteFileBytes(UserData(), "{\"ECC\": {\"myCert\": \"\"}, broken");
  ui.ExpectMessage(u"You have not yet created a Digital Certificate (Public/Private Key-Pair to encrypt attachments.\r"
                   u"(the certificate will be created now)",
                   MsgKind::Information, MsgButtons::OK, MsgButton::OK);
  ExpectCreation(u"me@example.org", Utf8ToText(kPassword));
  ExpectAnyShowMessage();
  // Recording the name in the unparsable file raises an error box after the success message, yet
  // the pair is still created.
  ExpectErrorBox();
  framework->ClickRibbon(u"rtOLExplorer.sealora.generateCertificate");
  ui.VerifyAllAnswered();
  // The pair is there and named in memory; the user's file is left as it was.
  EXPECT_EQ(currentECCCert.myECCCertName, u"me@example.org");
  // The unparsable file is left as it was rather than replaced.
  EXPECT_EQ(testsupport::ReadFileBytes(UserData()), "{\"ECC\": {\"myCert\": \"\"}, broken");
}

TEST_F(CertificateCommands, NameRecordedWhenThePerUserFileIsMissing) {
  ConnectAndStart();
  fs::remove(UserData());
  ui.ExpectMessage(u"You have not yet created a Digital Certificate (Public/Private Key-Pair to encrypt attachments.\r"
                   u"(the certificate will be created now)",
                   MsgKind::Information, MsgButtons::OK, MsgButton::OK);
  ExpectCreation(u"me@example.org", Utf8ToText(kPassword));
  ExpectAnyShowMessage();
  framework->ClickRibbon(u"rtOLExplorer.sealora.generateCertificate");
  ui.VerifyAllAnswered();
  // A new file holding the name; the next connection completes the other members.
  EXPECT_EQ(testsupport::ReadFileBytes(UserData()), R"({"ECC":{"myCert":"me@example.org"}})");
  EXPECT_EQ(ReadMyCertName(), u"me@example.org");
}

TEST_F(CertificateCommands, ShowAvailablePublicKeys) {
  ConnectAndStart();
  // The list form exists from connection, hidden, and each show below must hide it again.
  ASSERT_TRUE(module.Certificates().frmCertList);  // created hidden at connection
  std::vector<Text> shown;
  auto expectList = [&] {
    // The form callback captures the listed items before returning Cancel, as a user closing the
    // list would.
    ui.ExpectForm(u"frmCertList", [&](ui::IModalForm& f) {
      auto& form = dynamic_cast<TfrmCertList&>(f);
      EXPECT_TRUE(form.Visible);
      EXPECT_EQ(form.Caption, u"Certificate List");
      shown = form.ListBox1.Items;
      return ui::ModalResult::Cancel;
    });
  };
  // No certificate folder yet: the missing folder is an error (the list is not shown).
  ExpectErrorBox();
  framework->ClickRibbon(u"rtOLExplorer.sealora.showPublicKeys");
  ui.VerifyAllAnswered();
  EXPECT_NE(ui.TranscriptText().find(os::TextToUtf8(Folder())), std::string::npos) << ui.TranscriptText();
  EXPECT_FALSE(module.Certificates().frmCertList->Visible);

  // An empty folder: an empty list.
  os::CreateDirectories(Certs());
  expectList();
  EXPECT_TRUE(framework->ClickRibbon(u"rtOLExplorer.sealora.showPublicKeys"));
  ui.VerifyAllAnswered();
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(module.Certificates().frmCertList->Visible);

  os::CreateDirectories(Certs());
  // Only entries ending in ".public" are listed, with that extension removed: the private file and
  // "notes.public.txt" are left out.
  for (const char* f : {"bob@example.com.public", "carol@example.org.public", "me@example.org.private",
                        "notes.public.txt"})
    testsupport::WriteFileBytes(Certs() / f, "x");
  // A folder named like a key file is skipped, so only files count.
  os::CreateDirectories(Certs() / "sub.public");  // a folder is no certificate
  expectList();
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.sealora.showPublicKeys"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(shown, (std::vector<Text>{u"bob@example.com", u"carol@example.org"}));

  // Freed at disconnection.
  framework->Disconnect();
  // Disconnecting releases the form, so the pointer is null afterwards.
  EXPECT_FALSE(module.Certificates().frmCertList);
}

TEST_F(CertificateCommands, ImportChecksEveryPublicKey) {
  ConnectAndStart();
  WriteUserData("me@example.org");
  MakeOwnPair("me@example.org");
  const std::string ownPublic = testsupport::ReadFileBytes(Certs() / "me@example.org.public");
  const std::string bob = PublicFileFor("bob@example.com");
  const std::string carol = PublicFileFor("Carol@Example.org");
  // Bob's certificate with another public key put in: the content check passes (CRC
  // recomputed), the signature does not.
  std::string forged;
  {
    // The forged file keeps the bob2 identity but carries another key's public part.
    auto key = engine::TECCCertificateSecret::CreateNew(nullptr, "bob2@example.com", 0, 0, true);
    auto other = engine::TECCCertificateSecret::CreateNew(nullptr, "mallory@example.net", 0, 0, true);
    key->Content().Signed.PublicKey = other->Signed().PublicKey;
    // Recomputing the CRC makes the content check pass, so only the signature check can reject the
    // file.
    key->Content().CRC = key->Content().ComputeCRC();
    ASSERT_TRUE(key->CheckCRC());
    forged = key->ToPublicFileText();
  }
  const std::string mallory = PublicFileFor("mallory@example.net");

  const Text notValid = u"it is not a valid public certificate (damaged, or its signature does not hold).";
  const Text badName = u"its name is not an e-mail address that can name a certificate file.";
  // Twelve attachments: two valid keys, two files that are not public key files and are skipped
  // silently, and eight that each draw one refusal below.
  auto mail = OpenMailWith({
      {u"bob@example.com.public", bob},
      {u"report.docx", "not a key"},
      {u"Carol@Example.org.Public", carol},      // the extension compared in upper case
      {u"dave@example.com.public.txt", bob},    // not a public key file
      {u"bob2@example.com.public", forged},     // signature does not hold
      {u"eve@example.com.public", "{\"Base64\": \"AAAA\"}"},  // malformed
      {u"junk@example.com.public", "\x01\x02 not json"},
      {u"ceo@example.com.public", mallory},     // someone else's certificate under another name
      {u"...public", bob},                      // names the parent folder
      {u"escaped\x7F@example.com.public", bob},
      {u".public", bob},
      {u"me@example.org.public", PublicFileFor("me@example.org")},  // would replace the own public key
  });
  // Refusals are expected in attachment order, then one count of saved files; for these twelve
  // attachments 2 are saved, bob and Carol.
  ExpectRefused(u"bob2@example.com.public", notValid);
  ExpectRefused(u"eve@example.com.public", notValid);
  ExpectRefused(u"junk@example.com.public", notValid);
  // A valid certificate whose issuer differs from the address in its file name is refused.
  ExpectRefused(u"ceo@example.com.public", u"the certificate in it does not belong to ceo@example.com.");
  ExpectRefused(u"...public", badName);
  ExpectRefused(u"escaped\x7F@example.com.public", badName);
  ExpectRefused(u".public", badName);
  // An import may not overwrite the own public key, even with a valid certificate for the same
  // address.
  ExpectRefused(u"me@example.org.public", u"it would replace the public key of your own certificate.");
  ExpectSaved(2);
  Import();
  ui.VerifyAllAnswered();

  // Only the two good keys were stored, in the folder, under their addresses; nothing
  // outside it and no work file left.
  EXPECT_EQ(FilesIn(Certs()), (std::set<std::string>{"Carol@Example.org.public", "bob@example.com.public",
                                                      "me@example.org.private", "me@example.org.public"}));
  // No file anywhere under the temporary directory carries the name with the control character, so
  // the refused name was not written under any path.
  for (const std::string& f : FilesIn(dir.path())) EXPECT_EQ(f.find("escaped"), std::string::npos) << f;
  EXPECT_EQ(testsupport::ReadFileBytes(Certs() / "me@example.org.public"), ownPublic);
  // The ".public" attachment wrote nothing into the parent of the certificate folder.
  EXPECT_FALSE(fs::exists(AppData() / ".public"));
  // The stored file is a certificate the engine reads, with Bob's key.
  engine::TECCCertificate stored;
  // The stored copy is read back by the engine and must verify, so the import stores a readable
  // certificate with Bob's key rather than arbitrary bytes.
  ASSERT_TRUE(stored.FromFile(Certs() / "bob@example.com.public"));
  EXPECT_TRUE(stored.VerifySelfSignature());
  EXPECT_EQ(stored.Base64(), Base64Of(bob));
  // The mail is unchanged.
  EXPECT_EQ(mail->Attachments().Count(), 12);
}

TEST(CertificateFiles, NamesThatWouldLeaveTheFolderHaveNoFile) {
  testsupport::TempDir dir;
  // FixedFolders fixes the application data folder under the temporary directory, so CertFilePath
  // results can be compared as exact paths.
  os::FixedFolders folders(dir / "app", dir / "docs");
  os::MachineServices services;
  services.folders = &folders;
  os::ScopedMachine machine(services);
  EXPECT_EQ(CertFilePath(u"bob@example.com", true), dir / "app" / "kov_certs" / "bob@example.com.public");
  EXPECT_EQ(CertFilePath(u"bob@example.com", false), dir / "app" / "kov_certs" / "bob@example.com.private");
  // Each of these names is empty, a dot name, holds a separator or a control character, or
  // contains "..", and gets no path at all.
  for (const char16_t* name : {u"", u".", u"..", u"../bob", u"a/b", u"..\\bob", u"/etc/passwd", u"bob\x7F",
                               u"bob\n", u"a..b"})
    EXPECT_FALSE(CertFilePath(name, true)) << os::TextToUtf8(name);
}

TEST_F(CertificateCommands, ImportOverExistingKeys) {
  ConnectAndStart();
  os::CreateDirectories(Certs());
  const std::string oldBob = PublicFileFor("bob@example.com"), oldCarol = PublicFileFor("carol@example.org");
  // Keys generated twice for the same issuers, so Base64Of tells an old stored key from a newly
  // imported one.
  const std::string newBob = PublicFileFor("bob@example.com"), newCarol = PublicFileFor("carol@example.org");
  // Each case starts with the old keys stored, so every import meets both files already present.
  auto reset = [&] {
    testsupport::WriteFileBytes(Certs() / "bob@example.com.public", oldBob);
    testsupport::WriteFileBytes(Certs() / "carol@example.org.public", oldCarol);
  };
  auto storedKey = [&](const char* name) {
    return Base64Of(testsupport::ReadFileBytes(Certs() / name));
  };
  OpenMailWith({{u"bob@example.com.public", newBob}, {u"carol@example.org.public", newCarol}});
  struct Case {
    // The answers to the "exists already" questions, one per question in attachment order; All
    // answers the rest without asking again.
    std::vector<MsgButton> answers;  // to the questions in order
    int saved;
    bool bobNew, carolNew;
  } cases[] = {
      {{MsgButton::All}, 2, true, true},                // All asks once and covers both
      {{MsgButton::Yes, MsgButton::No}, 1, true, false},  // Yes covers one file only
      {{MsgButton::No, MsgButton::Yes}, 1, false, true},
  };
  for (const Case& c : cases) {
    reset();
    ExpectExists(u"bob@example.com.public", c.answers[0]);
    // Carol's question is queued only when the first answer was not All.
    if (c.answers.size() > 1) ExpectExists(u"carol@example.org.public", c.answers[1]);
    ExpectSaved(c.saved);
    Import();
    ui.VerifyAllAnswered();
    EXPECT_EQ(storedKey("bob@example.com.public"), Base64Of(c.bobNew ? newBob : oldBob));
    // Only files whose question was answered Yes or covered by All hold the new key.
    EXPECT_EQ(storedKey("carol@example.org.public"), Base64Of(c.carolNew ? newCarol : oldCarol));
  }
}

TEST_F(CertificateCommands, ImportWithoutMailOrFolder) {
  ConnectAndStart();
  // No mail window: a count of 0.
  ExpectSaved(0);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.sealora.savePublicKey"));
  ui.VerifyAllAnswered();
  // No certificate folder: the count, then the error box.
  OpenMailWith({{u"bob@example.com.public", PublicFileFor("bob@example.com")}});
  ExpectSaved(0);
  // With a mail but no certificate folder the count comes first, then the error box, and the
  // folder is not created.
  ExpectErrorBox();
  Import();
  ui.VerifyAllAnswered();
  EXPECT_FALSE(fs::exists(Certs()));
}

TEST_F(CertificateCommands, AttachMyPublicKey) {
  ConnectAndStart();
  // The same error is expected for an empty name and for a name whose public file is missing.
  const Text missing =
      u"ERROR: Your Public Key File does not exist\r(copy the file back to the folder, or restart Outlook to generate "
      u"a new certificate)";
  auto insp = outlook.NewMail();
  // No own certificate name, then a name without its file: the error.
  for (const char16_t* name : {u"", u"me@example.org"}) {
    currentECCCert.myECCCertName = name;
    ui.ExpectMessage(missing, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
    EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.sealora.attachPublicKey"));
    ui.VerifyAllAnswered();
  }
  // Neither failed attempt left an attachment on the new mail.
  EXPECT_EQ(insp->CurrentItem()->Attachments().Count(), 0);

  MakeOwnPair("me@example.org");
  currentECCCert.myECCCertName = u"me@example.org";
  // The save count is read before attaching, to prove that attaching saves the mail once.
  const int saves = insp->CurrentItem()->SaveCount();
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.sealora.attachPublicKey"));
  auto& attachments = insp->CurrentItem()->Attachments();
  ASSERT_EQ(attachments.Count(), 1);
  auto att = attachments.Item(1);
  // The file keeps its ".public" name while the attachment shows only the address.
  EXPECT_EQ(att->FileName(), u"me@example.org.public");
  EXPECT_EQ(att->DisplayName(), u"me@example.org");
  EXPECT_EQ(att->Position(), 2147483647);
  EXPECT_EQ(att->Content(), testsupport::ReadFileBytes(Certs() / "me@example.org.public"));
  EXPECT_EQ(insp->CurrentItem()->SaveCount(), saves + 1);

  // What one attaches, the other imports: the attached file passes the import's checks.
  currentECCCert.myECCCertName = u"someone.else@example.org";
  fs::remove(Certs() / "me@example.org.public");
  ExpectSaved(1);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.sealora.savePublicKey"));
  ui.VerifyAllAnswered();

  // No mail window: nothing after the file check.
  outlook.Close(insp);
  currentECCCert.myECCCertName = u"me@example.org";
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.sealora.attachPublicKey"));
}

}  // namespace
