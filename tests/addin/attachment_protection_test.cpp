// The attachment protection commands of the compose window: the modes Generic, PIN and
// Certificate, the Sealora toggle, Decrypt (compose and read-mail tabs), the ribbon state
// recomputed 5 ms after a mail window is activated (which also replaces the cached marking
// header), and attachments added to a protected mail.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <string>
#include <vector>

#include "addin/attachment_protection.h"
#include "addin/attachment_renaming.h"
#include "addin/kov_crypt.h"
#include "addin_fixture.h"

namespace {

using namespace addin;
using addintest::Record;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using ui::PromptKind;
using os::Text;
using os::TextToUtf8;
namespace outlook = office::outlook;

// The toggle's super-tip while released, compared character for character by ExpectToggleLook.
const Text kToggleTipOff = u"In the menu select the encryption method. Press the Sealora buttom to encrypt attachments.";
// Shown whenever an entered key is under 8 characters. Yes keeps the key, No asks for it again and
// Cancel drops the mode.
const Text kShortKey =
    u"WARNING - Session Key is smaller than 8 characters\rUse the key anyhow?\r(press YES to use short key, enter NO "
    u"to reenter a longer key)";
const Text kKeyCaption = u"Sentravale - Session Key needs to be provided to recipient";
// Message shown after the user declines to create a key pair when the own certificate's key files
// are missing.
const Text kNoKeyPair =
    u"ERROR - You have not generated a Private/Public Key-Pair, therefore no encryption possible\r(generate a "
    u"Public/Private Key-Pair - use the \"Sealora Menu\" -> \"Generate my Key-Pair\")";

// Whether a stored verifier "pbkdf2-sha256$<rounds>$<salt, hex>$<derived key, hex>" was made
// from key, recomputed with OpenSSL's PBKDF2-HMAC-SHA256.
bool OpenSslVerifierOf(const Text& verifier, const Text& key) {
  std::vector<std::string> parts;
  const std::string v = TextToUtf8(verifier);
  // Splits on '$'; the text after the last '$' is the final field.
  for (size_t start = 0;;) {
    const size_t end = v.find('$', start);
    parts.push_back(v.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // A verifier with other than four fields, another scheme name, or an odd-length salt is rejected
  // before any hex is decoded.
  if (parts.size() != 4 || parts[0] != "pbkdf2-sha256" || parts[2].size() % 2 != 0) return false;
  std::string salt;
  // Decodes the salt two hex digits at a time into raw bytes, which is what PBKDF2 takes as salt.
  for (size_t i = 0; i < parts[2].size(); i += 2)
    salt.push_back(static_cast<char>(std::stoi(parts[2].substr(i, 2), nullptr, 16)));
  const std::string password = TextToUtf8(key);
  // 32 bytes, the SHA-256 output size, so the result is compared as 64 lowercase hex digits.
  unsigned char derived[32];
  // The round count is read from field 1; SessionKeyVerifier writes 10000 there. A return other
  // than 1 counts as no match.
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        std::stoi(parts[1]), EVP_sha256(), sizeof derived, derived) != 1)
    return false;
  std::string hex;
  for (unsigned char b : derived) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  // Exact comparison, so a verifier stored in upper-case hex would not match.
  return hex == parts[3];
}

// Each test starts connected and started. TearDown clears the global current certificate name
// after the module's own tear-down, since choosing Certificate mode sets it and nothing else here
// resets it.
class AttachmentProtection : public addintest::ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    ConnectAndStart();
  }
  void TearDown() override {
    ModuleFixture::TearDown();
    currentECCCert.myECCCertName.clear();
  }

  // A compose mail with a.txt, b.qrx and c.pdf, its window activated and the ribbon updated.
  std::shared_ptr<outlook::OutlookItem> NewMailWithFiles() {
    insp = outlook.NewMail();
    auto item = insp->CurrentItem();
    item->Attachments().AddContent(u"a.txt", "alpha");
    // b.qrx already ends in .qrx. Protection leaves its name alone and lists it first, while
    // releasing strips that suffix and leaves just b.
    item->Attachments().AddContent(u"b.qrx", "bravo");
    item->Attachments().AddContent(u"c.pdf", "charlie");
    clock.Advance(kTimerInspectorActivateMs);
    return item;
  }
  // Returns the attachment names in the mail's current order, which the renaming steps change.
  static std::vector<std::string> Names(outlook::OutlookItem& item) {
    std::vector<std::string> out;
    for (auto& a : item.Attachments().All()) out.push_back(TextToUtf8(a->FileName()));
    return out;
  }
  ui::ribbon::RibbonControl& Ctl(const Text& id) { return ribbon->Get(id); }
  bool Click(const Text& id) { return framework->ClickRibbon(id); }

  // Pressed and Enabled of Generic, PIN and Certificate, then the toggle's Pressed, as one text.
  std::string RibbonState() {
    // For example "-d Pe -d t" means Generic and Certificate released and disabled, PIN pressed
    // and enabled, and the toggle released.
    std::string s;
    for (const char16_t* id : {kSealoraGenericId, kSealoraPinId, kSealoraCertificateId}) {
      auto& c = Ctl(id);
      s += c.Pressed ? "P" : "-";
      s += c.Enabled ? "e " : "d ";
    }
    s += Ctl(kSealoraToggleId).Pressed ? "T" : "t";
    return s;
  }
  // Glyph 1 with the decrypt tips is the protected look; glyph 0 with the encrypt tips is the
  // released one.
  void ExpectToggleLook(bool protectedLook) {
    auto& t = Ctl(kSealoraToggleId);
    EXPECT_EQ(t.Pressed, protectedLook);
    EXPECT_EQ(t.Glyph, protectedLook ? 1 : 0);
    EXPECT_EQ(t.ScreenTip, protectedLook ? u"Decrypt Attachments" : u"Encrypt Attachments");
    EXPECT_EQ(t.SuperTip, protectedLook ? u"press to decrypt attachments" : kToggleTipOff);
  }
  void EnterKey(const Text& key) { ui.ExpectPassword(u"Enter Session Key", key); }

  // The own key pair and the public certificates of some correspondents.
  void GiveKeyFiles(const std::vector<std::string>& publicOnly) {
    // Writes the per-user file naming the own certificate, both its key files and one public file
    // per listed name. A repeated call restores anything a test removed.
    const auto certs = AppData() / "kov_certs";
    os::fs::create_directories(certs);
    testsupport::WriteFileBytes(AppData() / "SentravaleUserData.json", R"({"ECC": {"myCert": "me@example.org"}})");
    testsupport::WriteFileBytes(certs / "me@example.org.public", "public");
    testsupport::WriteFileBytes(certs / "me@example.org.private", "private");
    for (auto& name : publicOnly) testsupport::WriteFileBytes(certs / (name + ".public"), "public");
  }
  // The certificate folder with a trailing slash, as the error message prints it.
  std::string Folder() const { return TextToUtf8(os::TextFromPath(AppData())) + "/kov_certs/"; }

  std::shared_ptr<outlook::Inspector> insp;
};

TEST_F(AttachmentProtection, GenericModeToggleAndDecrypt) {
  auto item = NewMailWithFiles();
  EXPECT_EQ(RibbonState(), "-e -e -e t");
  ExpectToggleLook(false);

  // Choosing Generic presses it and disables the other two mode buttons.
  ASSERT_TRUE(Click(kSealoraGenericId));
  EXPECT_EQ(GetEmailUserProp(item, kSealoraMode), u"Generic");
  EXPECT_EQ(RibbonState(), "Pe -d -d t");

  // Protecting moves b.qrx, already protected, to the front and appends .qrx to the others in
  // their order, keeping their content. Every mode button is then disabled.
  ASSERT_TRUE(Click(kSealoraToggleId));
  EXPECT_EQ(Names(*item), (std::vector<std::string>{"b.qrx", "a.txt.qrx", "c.pdf.qrx"}));
  EXPECT_EQ(item->Attachments().Item(2)->Content(), "alpha");
  EXPECT_EQ(GetEmailUserProp(item, kSealora), u"enabled");
  EXPECT_EQ(RibbonState(), "Pd -d -d T");
  ExpectToggleLook(true);

  // Released: the reverse step, mode and state cleared.
  ASSERT_TRUE(Click(kSealoraToggleId));
  // Releasing strips one .qrx from every name, b.qrx included, even though that suffix was there
  // before protection.
  EXPECT_EQ(Names(*item), (std::vector<std::string>{"b", "a.txt", "c.pdf"}));
  EXPECT_EQ(GetEmailUserProp(item, kSealora), u"");
  EXPECT_EQ(GetEmailUserProp(item, kSealoraMode), u"");
  EXPECT_EQ(RibbonState(), "-e -e -e t");
  ExpectToggleLook(false);

  // Generic again, protected, then Decrypt from the menu.
  ASSERT_TRUE(Click(kSealoraGenericId));
  ASSERT_TRUE(Click(kSealoraToggleId));
  EXPECT_EQ(Names(*item), (std::vector<std::string>{"b.qrx", "a.txt.qrx", "c.pdf.qrx"}));
  // Generic pressed again is disabled while protected; the menu's Decrypt still works.
  EXPECT_FALSE(Click(kSealoraGenericId));
  // Decrypt from the menu gives the same result as releasing the toggle: names restored and the
  // mode cleared.
  ASSERT_TRUE(Click(kSealoraDecryptId));
  EXPECT_EQ(Names(*item), (std::vector<std::string>{"b", "a.txt", "c.pdf"}));
  EXPECT_EQ(GetEmailUserProp(item, kSealoraMode), u"");
  EXPECT_EQ(RibbonState(), "-e -e -e t");

  // Generic twice: the mode is chosen and dropped again.
  ASSERT_TRUE(Click(kSealoraGenericId));
  // A second click on the pressed mode button releases it and clears the stored mode.
  ASSERT_TRUE(Click(kSealoraGenericId));
  EXPECT_EQ(GetEmailUserProp(item, kSealoraMode), u"");
  EXPECT_EQ(RibbonState(), "-e -e -e t");
}

// Without a chosen mode the toggle shows only the information box; it neither renames nor records
// the protected state.
TEST_F(AttachmentProtection, ToggleWithoutModeExplainsAndStaysReleased) {
  auto item = NewMailWithFiles();
  ui.ExpectMessage(
      u"INFORMATION - No Encryption Mode Selected\rSelect the Encryption Mode by using the Sealora Menu\rOpen the "
      u"Sealora Menu by pressing the lower part of the Sealora button\r(afterwards please press the Sealora button "
      u"again at the higher part to encrypt all attachments)",
      MsgKind::Information, MsgButtons::OK, MsgButton::OK);
  ASSERT_TRUE(Click(kSealoraToggleId));
  ui.VerifyAllAnswered();
  ExpectToggleLook(false);
  EXPECT_EQ(Names(*item), (std::vector<std::string>{"a.txt", "b.qrx", "c.pdf"}));
  EXPECT_EQ(GetEmailUserProp(item, kSealora), u"");
}

TEST_F(AttachmentProtection, ModeButtonsWithoutAMailSwitchBack) {
  // No inspector is open: the compose tab's buttons change nothing and keep their state.
  for (const char16_t* id : {kSealoraGenericId, kSealoraPinId, kSealoraCertificateId, kSealoraToggleId}) {
    SCOPED_TRACE(TextToUtf8(id));
    // Each click is handled, but with no mail open the button is put back to released.
    ASSERT_TRUE(Click(id));
    EXPECT_FALSE(Ctl(id).Pressed);
  }
}

struct PinCase {
  const char* name;
  // Played in order: each key under 8 characters brings the short-key warning answered by the
  // paired button. A long key brings none, so its OK is never used.
  std::vector<std::pair<Text, MsgButton>> answers;  // key typed; answer to the short-key warning
  Text storedKey;                                   // empty: no mode stored
};

TEST_F(AttachmentProtection, PinModeAsksForASessionKey) {
  const std::vector<PinCase> cases = {
      {"long key", {{u"correct horse", MsgButton::OK}}, u"correct horse"},
      {"short key accepted", {{u"12345", MsgButton::Yes}}, u"12345"},
      {"short key, then a longer", {{u"12345", MsgButton::No}, {u"1234567890", MsgButton::OK}}, u"1234567890"},
      {"short key, then another short", {{u"123", MsgButton::No}, {u"4567", MsgButton::Yes}}, u"4567"},
      {"short key cancelled", {{u"12345", MsgButton::Cancel}}, u""},
      {"empty key accepted", {{u"", MsgButton::Yes}}, u""},
      {"prompt cancelled", {{u"", MsgButton::Cancel}}, u""},
  };
  for (const PinCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = NewMailWithFiles();
    for (auto& [key, answer] : c.answers) {
      EnterKey(key);
      // Only short keys get a warning expectation, which matches the 8-character limit named in
      // kShortKey.
      if (key.size() < 8) ui.ExpectMessage(kShortKey, MsgKind::Warning, MsgButtons::YesNoCancel, answer);
    }
    ASSERT_TRUE(Click(kSealoraPinId));
    ui.VerifyAllAnswered();
    const Text stored = GetEmailUserProp(item, kSealoraPin);
    // An empty key accepted with Yes ends like a cancelled prompt: no mode and no stored key.
    if (c.storedKey.empty()) {
      EXPECT_EQ(GetEmailUserProp(item, kSealoraMode), u"");
      EXPECT_EQ(stored, u"");
      EXPECT_EQ(RibbonState(), "-e -e -e t");
      EXPECT_EQ(Ctl(kSealoraPinId).Caption, u"PIN");
    } else {
      EXPECT_EQ(GetEmailUserProp(item, kSealoraMode), u"Pin");
      // The key is kept only as a salted verifier, and shown masked.
      EXPECT_EQ(stored.find(c.storedKey), Text::npos);
      // The stored value must not contain the key, must verify against it, and must fail for the
      // key with one extra character.
      EXPECT_TRUE(OpenSslVerifierOf(stored, c.storedKey));
      EXPECT_FALSE(OpenSslVerifierOf(stored, c.storedKey + u"x"));
      EXPECT_EQ(RibbonState(), "-d Pe -d t");
      EXPECT_EQ(Ctl(kSealoraPinId).Caption, u"PIN: ********");
      // Released: mode and key cleared.
      ASSERT_TRUE(Click(kSealoraPinId));
      EXPECT_EQ(GetEmailUserProp(item, kSealoraMode), u"");
      EXPECT_EQ(GetEmailUserProp(item, kSealoraPin), u"");
      EXPECT_EQ(Ctl(kSealoraPinId).Caption, u"PIN");
    }
    // The window is closed before the next case, so each case starts on a fresh mail.
    outlook.Close(insp);
  }
}

TEST_F(AttachmentProtection, PinModeProtectsAndTheKeyEndsWithTheMode) {
  auto item = NewMailWithFiles();
  EnterKey(u"session-key-1");
  ASSERT_TRUE(Click(kSealoraPinId));
  ASSERT_TRUE(Click(kSealoraToggleId));
  EXPECT_EQ(Names(*item), (std::vector<std::string>{"b.qrx", "a.txt.qrx", "c.pdf.qrx"}));
  EXPECT_EQ(GetEmailUserProp(item, kSealora), u"enabled");
  // Protected in PIN mode, PIN stays pressed but disabled, as Generic did in
  // GenericModeToggleAndDecrypt.
  EXPECT_EQ(RibbonState(), "-d Pd -d T");
  EXPECT_EQ(Ctl(kSealoraPinId).Caption, u"PIN: ********");
  ASSERT_TRUE(Click(kSealoraToggleId));
  EXPECT_EQ(Names(*item), (std::vector<std::string>{"b", "a.txt", "c.pdf"}));
  // Releasing the toggle also drops the stored verifier along with the mode.
  EXPECT_EQ(GetEmailUserProp(item, kSealoraPin), u"");
  // Nothing of the key reached the log.
  for (auto& line : LogTexts()) EXPECT_EQ(line.find("session-key-1"), std::string::npos);
}

TEST_F(AttachmentProtection, SessionKeyVerifiersAreSalted) {
  const Text a = SessionKeyVerifier(u"same key"), b = SessionKeyVerifier(u"same key");
  // The scheme and round count are fixed and PBKDF2 is deterministic, so two different verifiers
  // of one key must have different salts.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(u"pbkdf2-sha256$10000$", 0), 0u);
  EXPECT_TRUE(OpenSslVerifierOf(a, u"same key"));
  EXPECT_TRUE(OpenSslVerifierOf(b, u"same key"));
  // A key beyond ASCII is derived from its UTF-8 bytes.
  EXPECT_TRUE(OpenSslVerifierOf(SessionKeyVerifier(u"Schlüssel 🔑"), u"Schlüssel 🔑"));
}

TEST_F(AttachmentProtection, CertificateModeNeedsTheOwnKeyPair) {
  auto item = NewMailWithFiles();
  // The per-user file names a certificate whose key files are missing; the user declines to
  // create a new one.
  GiveKeyFiles({});
  const auto certs = AppData() / "kov_certs";
  // Each pass restores both key files and then removes one. Either file missing alone is enough
  // for the Yes/No warning answered No, followed by the no-key-pair message.
  for (const char* missing : {"me@example.org.private", "me@example.org.public"}) {
    SCOPED_TRACE(missing);
    GiveKeyFiles({});
    os::fs::remove(certs / missing);
    // Only the kind, warning level, buttons and answer are set, so the question's text is not
    // compared.
    ui::Expectation question;
    question.kind = PromptKind::MessageDlg;
    question.msgKind = MsgKind::Warning;
    question.buttons = MsgButtons::YesNo;
    question.button = MsgButton::No;
    ui.Expect(question);
    ui.ExpectShowMessage(kNoKeyPair);
    ASSERT_TRUE(Click(kSealoraCertificateId));
    ui.VerifyAllAnswered();
    EXPECT_EQ(GetEmailUserProp(item, kSealoraMode), u"");
    EXPECT_EQ(RibbonState(), "-e -e -e t");
  }

  // Both key files there: the mode is chosen without a question.
  GiveKeyFiles({});
  // With both key files present, the mode is chosen without any question.
  ASSERT_TRUE(Click(kSealoraCertificateId));
  EXPECT_EQ(GetEmailUserProp(item, kSealoraMode), u"Certificate");
  // Choosing the mode also sets the global current certificate name from the per-user file.
  EXPECT_EQ(currentECCCert.myECCCertName, u"me@example.org");
  EXPECT_EQ(RibbonState(), "-d -d Pe t");
  ASSERT_TRUE(Click(kSealoraCertificateId));
  EXPECT_EQ(GetEmailUserProp(item, kSealoraMode), u"");
  EXPECT_EQ(RibbonState(), "-e -e -e t");
}

TEST_F(AttachmentProtection, CertificateModeChecksTheRecipients) {
  GiveKeyFiles({"bob@example.org"});
  // A file outside the certificate folder that a crafted address would name.
  testsupport::WriteFileBytes(AppData() / "x@example.org.public", "public");
  std::vector<std::string> sentLists;
  const Text warning =
      u"WARNING: For the following recipients you do not have a PUBLIC key\rif you continue the following recipients "
      u"might not be able to open the attachments\r";

  // No recipient at all.
  auto item = NewMailWithFiles();
  // The mode is accepted with no recipients; the recipient check happens only when the toggle is
  // pressed.
  ASSERT_TRUE(Click(kSealoraCertificateId));
  ui.ExpectMessage(
      u"ERROR: No email recipient, therefore attachment cannot be encrypted.\r(select all recipients before "
      u"encrypting with PUBLIC key method)",
      MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  ASSERT_TRUE(Click(kSealoraToggleId));
  ui.VerifyAllAnswered();
  EXPECT_EQ(Names(*item), (std::vector<std::string>{"a.txt", "b.qrx", "c.pdf"}));
  EXPECT_EQ(RibbonState(), "-d -d Pe t");

  // Three recipients, one with a public certificate: Cancel keeps everything, OK renames.
  outlook.AddRecipient(*insp, u"alice@example.org");
  outlook.AddRecipient(*insp, u"bob@example.org", outlook::olCC);
  outlook.AddRecipient(*insp, u"../x@example.org", outlook::olBCC);
  // Only recipients without a public file in the certificate folder are listed, each ended by
  // \r\n. The ../ address is listed even though a matching file exists one folder up, so such a
  // name does not count as having a key.
  const Text list = warning + u"alice@example.org\r\n../x@example.org\r\n";
  // Cancel leaves names and state as they were but keeps the Certificate mode, so the next toggle
  // asks again.
  ui.ExpectMessage(list, MsgKind::Warning, MsgButtons::OKCancel, MsgButton::Cancel);
  ASSERT_TRUE(Click(kSealoraToggleId));
  ui.VerifyAllAnswered();
  EXPECT_EQ(Names(*item), (std::vector<std::string>{"a.txt", "b.qrx", "c.pdf"}));
  EXPECT_EQ(GetEmailUserProp(item, kSealora), u"");
  EXPECT_EQ(GetEmailUserProp(item, kSealoraMode), u"Certificate");
  EXPECT_EQ(RibbonState(), "-d -d Pe t");

  ui.ExpectMessage(list, MsgKind::Warning, MsgButtons::OKCancel, MsgButton::OK);
  ASSERT_TRUE(Click(kSealoraToggleId));
  ui.VerifyAllAnswered();
  EXPECT_EQ(Names(*item), (std::vector<std::string>{"b.qrx", "a.txt.qrx", "c.pdf.qrx"}));
  EXPECT_EQ(GetEmailUserProp(item, kSealora), u"enabled");
  EXPECT_EQ(RibbonState(), "-d -d Pd T");
}

TEST_F(AttachmentProtection, CertificateModeWithoutAnyRecipientKey) {
  GiveKeyFiles({});
  auto item = NewMailWithFiles();
  outlook.AddRecipient(*insp, u"alice@example.org");
  ASSERT_TRUE(Click(kSealoraCertificateId));
  ui.ExpectMessage(
      u"WARNING: For the following recipients you do not have a PUBLIC key\rif you continue the following recipients "
      u"might not be able to open the attachments\ralice@example.org\r\n",
      MsgKind::Warning, MsgButtons::OKCancel, MsgButton::OK);
  // With no recipient key at all, OK on the warning is followed by an Abort error naming the
  // certificate folder, and nothing is renamed.
  ui.ExpectMessage(u"ERROR: You have no PUBLIC key of any of the selected recipients\r(ask the recipients to send you "
                   u"their Sentravale PUBLIC key and safe those in the following folder:\r" +
                       os::Utf8ToText(Folder()),
                   MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  ASSERT_TRUE(Click(kSealoraToggleId));
  ui.VerifyAllAnswered();
  EXPECT_EQ(Names(*item), (std::vector<std::string>{"a.txt", "b.qrx", "c.pdf"}));
  ExpectToggleLook(false);
}

TEST_F(AttachmentProtection, AttachmentAddedToAProtectedMailIsRenamedAtOnce) {
  auto item = NewMailWithFiles();
  ASSERT_TRUE(Click(kSealoraGenericId));
  ASSERT_TRUE(Click(kSealoraToggleId));
  const auto d = dir / "d.doc";
  const auto e = dir / "e.qrx";
  testsupport::WriteFileBytes(d, "delta");
  testsupport::WriteFileBytes(e, "echo");
  outlook.AttachFile(*insp, os::TextFromPath(d));
  // While protected, adding a file renames it at once and appends it last, keeping its content.
  EXPECT_EQ(Names(*item), (std::vector<std::string>{"b.qrx", "a.txt.qrx", "c.pdf.qrx", "d.doc.qrx"}));
  EXPECT_EQ(item->Attachments().Item(4)->Content(), "delta");
  // A file that already ends in .qrx is added without a second suffix.
  outlook.AttachFile(*insp, os::TextFromPath(e));
  EXPECT_EQ(Names(*item), (std::vector<std::string>{"b.qrx", "a.txt.qrx", "c.pdf.qrx", "d.doc.qrx", "e.qrx"}));

  // Released: a new attachment stays as it is.
  ASSERT_TRUE(Click(kSealoraToggleId));
  // Releasing strips .qrx from all names, so e.qrx becomes e. The d.doc added afterwards keeps its
  // name, leaving two d.doc entries.
  outlook.AttachFile(*insp, os::TextFromPath(d));
  EXPECT_EQ(Names(*item), (std::vector<std::string>{"b", "a.txt", "c.pdf", "d.doc", "e", "d.doc"}));
}

TEST_F(AttachmentProtection, RenamingErrorLeavesTheRibbonAsTheMailIs) {
  auto item = NewMailWithFiles();
  ASSERT_TRUE(Click(kSealoraGenericId));
  // Saving c.pdf fails during protection, and the error appears as a box of kind ErrorBox whose
  // text is not compared.
  item->Attachments().Item(3)->failSave = true;
  ui::Expectation box;
  box.kind = PromptKind::ErrorBox;
  ui.Expect(box);
  ASSERT_TRUE(Click(kSealoraToggleId));
  ui.VerifyAllAnswered();
  // a.txt was renamed and moved last, and c.pdf stayed as it was. The state is not set, so the
  // ribbon shows Generic chosen but unprotected.
  EXPECT_EQ(Names(*item), (std::vector<std::string>{"b.qrx", "c.pdf", "a.txt.qrx"}));
  EXPECT_EQ(GetEmailUserProp(item, kSealora), u"");
  EXPECT_EQ(RibbonState(), "Pe -d -d t");
}

TEST_F(AttachmentProtection, ActivationShowsTheMailsStateAfterFiveMilliseconds) {
  auto draftWindow = outlook.NewMail();
  auto draft = draftWindow->CurrentItem();
  SetEmailUserProp(draft, kSealoraMode, kSealoraModeGeneric);
  SetEmailUserProp(draft, kSealora, kSealoraEnabled);
  outlook.Close(draftWindow, true);

  auto other = outlook.NewMail();
  clock.Advance(kTimerInspectorActivateMs);
  EXPECT_EQ(RibbonState(), "-e -e -e t");

  // The closed draft stored Generic and protected; its state reaches the ribbon only through the
  // delayed activation.
  outlook.Open(draft);
  clock.Advance(kTimerInspectorActivateMs - 1);
  EXPECT_EQ(RibbonState(), "-e -e -e t");
  // The update happens exactly at kTimerInspectorActivateMs: one millisecond earlier the ribbon
  // still showed the other mail's state.
  clock.Advance(1);
  EXPECT_EQ(RibbonState(), "Pd -d -d T");
  ExpectToggleLook(true);

  // Activating the unprotected mail brings back the released look after the same delay.
  outlook.Activate(other);
  clock.Advance(kTimerInspectorActivateMs);
  EXPECT_EQ(RibbonState(), "-e -e -e t");
  ExpectToggleLook(false);
}

TEST_F(AttachmentProtection, ActivationReplacesTheCachedHeader) {
  const Text record = Record("S");
  auto received = outlook.Receive(u"peer@example.org", u"Hello", u"Body", {{u"xTestMarking", record}});
  // The cached header keeps this value until the delayed activation runs; opening the mail alone
  // does not replace it.
  module.State().lastItemXHeader = u"stale";
  outlook.Open(received);
  EXPECT_EQ(module.State().lastItemXHeader, u"stale");
  clock.Advance(kTimerInspectorActivateMs);
  EXPECT_EQ(module.State().lastItemXHeader, record);

  // An appointment changes nothing; a new compose mail has no header of its own.
  outlook.NewItem(outlook::olAppointment);
  clock.Advance(kTimerInspectorActivateMs);
  EXPECT_EQ(module.State().lastItemXHeader, record);
  // A new compose mail has no header, so activation clears the cache to empty, unlike the
  // appointment before it.
  outlook.NewMail();
  clock.Advance(kTimerInspectorActivateMs);
  EXPECT_EQ(module.State().lastItemXHeader, u"");
}

TEST_F(AttachmentProtection, DecryptOnAReceivedMail) {
  auto received = outlook.Receive(u"peer@example.org", u"Files", u"Body");
  received->Attachments().AddContent(u"a.txt.qrx", "alpha", false);
  received->Attachments().AddContent(u"b.pdf", "bravo", false);
  // The save count is taken before opening, so the expectation below counts only the save made by
  // Decrypt.
  const int saves = received->SaveCount();
  outlook.Open(received);
  ASSERT_TRUE(Click(kSealoraReadDecryptId));
  EXPECT_EQ(Names(*received), (std::vector<std::string>{"b.pdf", "a.txt"}));
  EXPECT_EQ(received->Attachments().Item(2)->Content(), "alpha");
  // Decrypt on a received mail strips .qrx, moves the renamed attachment after the others and
  // saves the mail exactly once.
  EXPECT_EQ(received->SaveCount(), saves + 1);
  // No empty protection properties were left on the received mail.
  EXPECT_EQ(received->UserProperties().Count(), 0);
}

// The attachment-add handler sits on the active mail alone. Activation moves it, and Disconnect
// removes it and clears mailItemSink.
TEST_F(AttachmentProtection, DisconnectingReleasesTheMailSink) {
  auto item = outlook.NewMail()->CurrentItem();
  EXPECT_EQ(item->AttachmentAdd.HandlerCount(), 1u);
  // Activating another mail moves the sink.
  auto other = outlook.NewMail();
  EXPECT_EQ(item->AttachmentAdd.HandlerCount(), 0u);
  EXPECT_EQ(other->CurrentItem()->AttachmentAdd.HandlerCount(), 1u);
  framework->Disconnect();
  EXPECT_EQ(other->CurrentItem()->AttachmentAdd.HandlerCount(), 0u);
  EXPECT_EQ(module.Protection().mailItemSink, nullptr);
}

TEST_F(AttachmentProtection, SendWithAutomaticProtectionRenamesAndNoModeDataLeaves) {
  // The configuration protects every attachment on send. A PIN mode is chosen but the toggle
  // was never pressed: the send check's own step renames the attachments (its copies do not
  // start the toggle's step), and neither the mode nor the key leaves with the mail.
  auto item = NewMailWithFiles();
  // Lets the inspector polling mark the mail with the default marking before the subject is set.
  clock.Advance(kTimerCheckInspectorsMs);  // the default marking
  outlook.SetSubject(*insp, u"[R] Figures");
  EnterKey(u"session-key-1");
  ASSERT_TRUE(Click(kSealoraPinId));
  ASSERT_TRUE(Click(kSealoraToggleId));  // protected; then one file more, renamed at once
  const auto d = dir / "d.txt";
  testsupport::WriteFileBytes(d, "delta");
  outlook.AttachFile(*insp, os::TextFromPath(d));
  ASSERT_EQ(Names(*item), (std::vector<std::string>{"b.qrx", "a.txt.qrx", "c.pdf.qrx", "d.txt.qrx"}));
  // Unprotected again, the mode kept: the send check renames.
  ASSERT_TRUE(Click(kSealoraDecryptId));
  EnterKey(u"session-key-2");
  ASSERT_TRUE(Click(kSealoraPinId));
  ASSERT_EQ(GetEmailUserProp(item, kSealoraMode), u"Pin");
  // The send check's own step renames all four attachments, and no user property remains on the
  // sent item.
  ASSERT_TRUE(outlook.Send(*insp));
  EXPECT_EQ(Names(*item), (std::vector<std::string>{"b.qrx", "a.txt.qrx", "c.pdf.qrx", "d.txt.qrx"}));
  EXPECT_EQ(item->UserProperties().Count(), 0);
  const std::string& message = item->RenderedMessage();
  // The rendered message must hold neither property name, no verifier prefix and no key text,
  // while the renamed attachment name is present.
  for (const char* absent : {"SealoraPin", "SealoraMode", "pbkdf2", "session-key"})
    EXPECT_EQ(message.find(absent), std::string::npos) << absent;
  EXPECT_NE(message.find("a.txt.qrx"), std::string::npos);
}

TEST_F(AttachmentProtection, MailSinkOutlivesAClosedMail) {
  // A mail closed without saving is gone; the sink still names it until the next mail window
  // is activated or the add-in disconnects, and neither touches it.
  std::weak_ptr<outlook::OutlookItem> gone;
  {
    auto window = outlook.NewMail();
    gone = window->CurrentItem();
    outlook.Close(window, false);
  }
  // Expired means the closed item was destroyed, so the sink's reference to it does not keep it
  // alive.
  ASSERT_TRUE(gone.expired());
  auto next = outlook.NewMail()->CurrentItem();
  EXPECT_EQ(next->AttachmentAdd.HandlerCount(), 1u);
  // The next mail is closed too, and Disconnect must then clear the sink and its handler without
  // touching either closed item.
  outlook.Close(outlook.ActiveInspector(), false);
  framework->Disconnect();
  EXPECT_EQ(module.Protection().mailItemSink, nullptr);
  EXPECT_EQ(next->AttachmentAdd.HandlerCount(), 0u);
}

}  // namespace
