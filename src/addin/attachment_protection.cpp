/*
 * Runs the Sealora ribbon commands for the active mail. The mode buttons and the toggle keep the
 * mode, the session-key verifier and the on/off state as user properties of the mail. The toggle
 * runs the renaming step's protect or rename-back walk. UpdateCryptRibbonState then makes the
 * controls match those properties. InspectorActivate connects the mail-item sink to the activated
 * mail and arms TimerInspectorActivate, and InspectorActivated later syncs the ribbon from the
 * mail. While the toggle is pressed, each attachment added to that mail runs the toggle again.
 */
#include "addin/attachment_protection.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "addin/attachment_renaming.h"
#include "addin/certificate_commands.h"
#include "os/files.h"
#include "addin/kov_crypt.h"
#include "addin/mail_body_marking.h"
#include "engine/hash_types.h"
#include "engine/pbkdf2.h"
#include "engine/prng.h"
#include "engine/secure_wipe.h"

namespace addin {

namespace outlook = office::outlook;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using ui::ribbon::RibbonControl;

// ------------------------------------------------------------------ session key verifier

namespace {

// SessionKeyVerifier writes this round count into its text and passes the same count to Derive, so
// the stored number always matches the derivation.
constexpr int32_t kVerifierRounds = 10000;
constexpr char16_t kVerifierPrefix[] = u"pbkdf2-sha256";

// Gives two lower-case digits per byte, high nibble first: the byte 0x3A gives "3a", so n bytes
// give 2n characters.
std::string Hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 15]);
  }
  return out;
}

// The UTF-8 copy of the key and the raw derived bytes are wiped before returning, so only the hex
// text leaves this function.
std::string Derive(const Text& key, const std::string& salt, int32_t rounds) {
  std::string password = os::TextToUtf8(key);
  engine::THash256 derived{};
  engine::PBKDF2_HMAC_SHA256(password, salt, rounds, derived);
  std::string hex = Hex(derived.data(), derived.size());
  engine::SecureWipe(password);
  engine::SecureWipe(derived);
  return hex;
}

}  // namespace

// The salt is 16 fresh random bytes. Derive gets them raw, and only their hex form is stored. With
// 10000 rounds the text is "pbkdf2-sha256$10000$" followed by 32 hex salt digits, a "$", and twice
// as many hex digits as the derived hash has bytes.
Text SessionKeyVerifier(const Text& key) {
  const std::string salt = engine::TAESPRNG::Fill(16);
  const std::string saltHex = Hex(reinterpret_cast<const uint8_t*>(salt.data()), salt.size());
  return Text(kVerifierPrefix) + u"$" + os::Utf8ToText(std::to_string(kVerifierRounds)) + u"$" +
         os::Utf8ToText(saltHex) + u"$" + os::Utf8ToText(Derive(key, salt, kVerifierRounds));
}

// ------------------------------------------------------------------ mail-item sink

// The connection to one mail's AttachmentAdd event; connecting replaces the previous one.
class TAttachmentProtection::TMailItemSink {
 public:
  TMailItemSink() = default;
  // Copying is refused because each sink owns one event connection id, and two owners would
  // disconnect it twice.
  TMailItemSink(const TMailItemSink&) = delete;
  TMailItemSink& operator=(const TMailItemSink&) = delete;
  // Disconnecting on destruction leaves no handler on the mail that could call into a destroyed
  // object.
  ~TMailItemSink() { Disconnect(); }

  void Connect(const TOutlookItem& item,
               std::function<void(std::shared_ptr<outlook::Attachment>)> onAttachmentAdd) {
    // The previous mail's handler goes first, so at most one mail at a time reports added
    // attachments to this sink.
    Disconnect();
    id_ = item->AttachmentAdd.Connect(std::move(onAttachmentAdd));
    item_ = item;
  }
  void Disconnect() {
    // A mail that is already gone has nothing to disconnect. The id goes back to 0 either way.
    if (auto item = item_.lock()) item->AttachmentAdd.Disconnect(id_);
    item_.reset();
    id_ = 0;
  }
  TOutlookItem Item() const { return item_.lock(); }

 private:
  // A weak reference, so the sink never keeps a closed mail alive.
  std::weak_ptr<outlook::OutlookItem> item_;
  int id_ = 0;
};

// ------------------------------------------------------------------ helpers

namespace {

const Text kSessionKeyCaption = u"Sentravale - Session Key needs to be provided to recipient";
const Text kSessionKeyPrompt = u"Enter Session Key";
const Text kShortSessionKey =
    u"WARNING - Session Key is smaller than 8 characters\rUse the key anyhow?\r(press YES to use short key, enter NO "
    u"to reenter a longer key)";
const Text kNoKeyPair =
    u"ERROR - You have not generated a Private/Public Key-Pair, therefore no encryption possible\r(generate a "
    u"Public/Private Key-Pair - use the \"Sealora Menu\" -> \"Generate my Key-Pair\")";
const Text kNoModeSelected =
    u"INFORMATION - No Encryption Mode Selected\rSelect the Encryption Mode by using the Sealora Menu\rOpen the "
    u"Sealora Menu by pressing the lower part of the Sealora button\r(afterwards please press the Sealora button "
    u"again at the higher part to encrypt all attachments)";
const Text kNoRecipient =
    u"ERROR: No email recipient, therefore attachment cannot be encrypted.\r(select all recipients before encrypting "
    u"with PUBLIC key method)";
const Text kRecipientsWithoutKey =
    u"WARNING: For the following recipients you do not have a PUBLIC key\rif you continue the following recipients "
    u"might not be able to open the attachments\r";
const Text kNoRecipientKey =
    u"ERROR: You have no PUBLIC key of any of the selected recipients\r(ask the recipients to send you their "
    u"Sentravale PUBLIC key and safe those in the following folder:\r";

// A user property emptied; one that is not set is left away (so a received mail does not
// collect empty properties).
void ClearUserProp(const TOutlookItem& item, const Text& name) {
  // Writes only when a value is present; clearing an unset property changes nothing on the mail.
  if (!GetEmailUserProp(item, name).empty()) SetEmailUserProp(item, name, Text());
}

// The mode ends: the session key goes with it.
void ClearMode(const TOutlookItem& item) {
  ClearUserProp(item, kSealoraMode);
  ClearUserProp(item, kSealoraPin);
}

// Yields nullptr when the framework or its ribbon is missing, or the control is not found, so each
// caller checks the pointer before using it.
RibbonControl* Control(const TModuleState& state, const char16_t* id) {
  office::framework::AddInFramework* fw = state.host.Framework();
  if (!fw || !fw->Ribbon()) return nullptr;
  return fw->Ribbon()->Find(id);
}

// A correspondent's public certificate is at hand. An address that would not stay inside the
// certificate folder has none.
bool HasPublicCert(const Text& address) {
  // CertFilePath gives no path for such an address, which then counts as having no certificate.
  const auto file = CertFilePath(address, true);
  return file && os::FileExists(*file);
}

}  // namespace

// ------------------------------------------------------------------ ribbon state

void TAttachmentProtection::UpdateCryptRibbonState(const Text& mode, const Text& state) {
  // All three mode buttons are first reset to unpressed and enabled, and the PIN caption to "PIN".
  // The chosen mode's button is then pressed and the other two disabled. An empty or unknown mode
  // leaves all three enabled and unpressed.
  RibbonControl* g = Control(state_, kSealoraGenericId);
  RibbonControl* p = Control(state_, kSealoraPinId);
  RibbonControl* c = Control(state_, kSealoraCertificateId);
  RibbonControl* t = Control(state_, kSealoraToggleId);
  for (RibbonControl* b : {g, p, c}) {
    if (!b) continue;
    b->Pressed = false;
    b->Enabled = true;
  }
  if (p) p->Caption = u"PIN";
  auto set = [](RibbonControl* b, bool pressed, bool enabled) {
    if (!b) return;
    b->Pressed = pressed;
    b->Enabled = enabled;
  };
  if (mode == kSealoraModeGeneric) {
    set(g, true, true);
    set(p, false, false);
    set(c, false, false);
  } else if (mode == kSealoraModePin) {
    set(g, false, false);
    set(p, true, true);
    set(c, false, false);
    if (p) p->Caption = kPinCaptionMasked;
  } else if (mode == kSealoraModeCertificate) {
    set(g, false, false);
    set(p, false, false);
    set(c, true, true);
  }
  // A non-empty state marks the mail as protected. The toggle shows the decrypt glyph and tips,
  // and every mode button is disabled, so the mode cannot change until the protection is undone.
  if (!state.empty()) {
    if (t) {
      t->Pressed = true;
      t->Glyph = 1;
      t->ScreenTip = u"Decrypt Attachments";
      t->SuperTip = u"press to decrypt attachments";
    }
    for (RibbonControl* b : {g, p, c})
      if (b) b->Enabled = false;
  } else if (t) {
    t->Pressed = false;
    t->Glyph = 0;
    t->ScreenTip = u"Encrypt Attachments";
    t->SuperTip = u"In the menu select the encryption method. Press the Sealora buttom to encrypt attachments.";
  }
}

// ------------------------------------------------------------------ mode buttons

void TAttachmentProtection::GenericMode(RibbonControl& sender) {
  TOutlookItem item = state_.GetActiveInspectorItem();
  if (!item) {
    // There is no mail to keep a mode on, so the click is undone on the button.
    sender.Pressed = !sender.Pressed;
    return;
  }
  // Any mode already set is cleared, Pin and Certificate as well as Generic, so a second click on
  // Generic ends the mode rather than switching it.
  if (!GetEmailUserProp(item, kSealoraMode).empty()) {
    ClearMode(item);
    UpdateCryptRibbonState(Text(), Text());
  } else {
    SetEmailUserProp(item, kSealoraMode, kSealoraModeGeneric);
    UpdateCryptRibbonState(kSealoraModeGeneric, Text());
  }
}

void TAttachmentProtection::PinMode(RibbonControl& sender) {
  TOutlookItem item = state_.GetActiveInspectorItem();
  if (!item) {
    // No mail to keep a mode on: the button is switched back.
    sender.Pressed = !sender.Pressed;
    return;
  }
  if (sender.Pressed) {
    ui::UserInterface& ui = state_.Ui();
    Text key;
    bool accepted = false, cancelled = false;
    // The loop ends when the key reaches kMinSessionKeyLength, when a short key is accepted with
    // Yes, or on Cancel. For a three-character key, Yes keeps it, No prompts again, and Cancel
    // stores nothing.
    while (key.size() < kMinSessionKeyLength && !accepted && !cancelled) {
      // The session key is a secret: typed masked; a cancelled prompt is an empty answer.
      engine::SecureWipe(key);
      key.clear();
      if (!ui.InputPassword(kSessionKeyCaption, kSessionKeyPrompt, key)) key.clear();
      if (key.size() >= kMinSessionKeyLength) break;
      switch (ui.MessageDlg(kShortSessionKey, MsgKind::Warning, MsgButtons::YesNoCancel)) {
        case MsgButton::Yes:
          accepted = true;
          break;
        case MsgButton::No:
          break;
        default:
          cancelled = true;
          break;
      }
    }
    // An accepted empty key, or a cancel, stores nothing. Only the verifier is written, never the
    // key.
    if (!cancelled && !key.empty()) {
      SetEmailUserProp(item, kSealoraMode, kSealoraModePin);
      SetEmailUserProp(item, kSealoraPin, SessionKeyVerifier(key));
    }
    engine::SecureWipe(key);
  } else {
    ClearMode(item);
  }
  // The ribbon follows what the mail now holds, so a cancelled prompt shows the PIN button
  // unpressed again unless a mode was already stored.
  UpdateCryptRibbonState(GetEmailUserProp(item, kSealoraMode), Text());
}

void TAttachmentProtection::CertificateMode(RibbonControl& sender) {
  TOutlookItem item = state_.GetActiveInspectorItem();
  if (!item) {
    sender.Pressed = !sender.Pressed;
    return;
  }
  // The mode is cleared before checking, so unpressing Certificate, or a failed key-pair check,
  // leaves the mail with no mode at all.
  ClearMode(item);
  if (sender.Pressed) {
    if (certificates_.ECCCertCheckOwnCert(false)) {
      SetEmailUserProp(item, kSealoraMode, kSealoraModeCertificate);
    } else {
      state_.Ui().ShowMessage(kNoKeyPair);
      sender.Pressed = false;
    }
  }
  UpdateCryptRibbonState(GetEmailUserProp(item, kSealoraMode), Text());
}

// ------------------------------------------------------------------ toggle and Decrypt

void TAttachmentProtection::Toggle(RibbonControl& sender) {
  // By the time this runs, sender.Pressed already shows the new state.
  TOutlookItem item = state_.GetActiveInspectorItem();
  if (!item) {
    sender.Pressed = !sender.Pressed;
    return;
  }
  const Text mode = GetEmailUserProp(item, kSealoraMode);
  // Unpressing removes the on/off state and the mode, then renames every ".qrx" attachment back.
  if (!sender.Pressed) {
    ClearUserProp(item, kSealora);
    ClearMode(item);
    UpdateCryptRibbonState(Text(), Text());
    renaming_.decryptEmailAttachments(Text(), Text(), Text());
    return;
  }
  if (mode.empty()) {
    // Pressing the toggle without a mode is undone on the button, and the user is told to choose a
    // mode first.
    sender.Pressed = false;
    sender.Glyph = 0;
    state_.Ui().MessageDlg(kNoModeSelected, MsgKind::Information, MsgButtons::OK);
    return;
  }
  try {
    // Both modes run the same renaming walk, which ignores the method and key arguments. The PIN
    // mode passes the stored verifier, not the key.
    if (mode == kSealoraModeGeneric || mode == kSealoraModePin) {
      if (mode == kSealoraModeGeneric)
        renaming_.encryptEmailAttachments(u"Table", Text(), Text(), Text(), {});
      else
        renaming_.encryptEmailAttachments(u"SessionKeyConfidential", GetEmailUserProp(item, kSealoraPin), Text(), Text(), {});
      SetEmailUserProp(item, kSealora, kSealoraEnabled);
      UpdateCryptRibbonState(mode, kSealoraEnabled);
    } else if (mode == kSealoraModeCertificate) {
      // The on/off state is set only when the Certificate walk actually ran. A refusal clears it
      // and leaves the mode as it is.
      if (sealoraECCEncrypt()) {
        SetEmailUserProp(item, kSealora, kSealoraEnabled);
        UpdateCryptRibbonState(mode, kSealoraEnabled);
      } else {
        ClearUserProp(item, kSealora);
        UpdateCryptRibbonState(mode, Text());
      }
    }
  } catch (...) {
    // The ribbon shows what the mail holds, then the error goes to the error box.
    try {
      // The inner try keeps a failure while reading the properties from replacing the original
      // error, which is rethrown unchanged below.
      UpdateCryptRibbonState(GetEmailUserProp(item, kSealoraMode), GetEmailUserProp(item, kSealora));
    } catch (const std::exception&) {
    }
    throw;
  }
}

void TAttachmentProtection::Decrypt() {
  // Works without an active mail too. The ribbon is reset regardless, and the renaming walk
  // returns early when no mail is active.
  if (TOutlookItem item = state_.GetActiveInspectorItem()) {
    ClearUserProp(item, kSealora);
    ClearMode(item);
  }
  UpdateCryptRibbonState(Text(), Text());
  renaming_.decryptEmailAttachments(Text(), Text(), Text());
}

// ------------------------------------------------------------------ Certificate mode

bool TAttachmentProtection::sealoraECCEncrypt() {
  TOutlookItem item = state_.GetActiveInspectorItem();
  if (!item) return false;
  ui::UserInterface& ui = state_.Ui();
  std::vector<Text> addresses;
  outlook::Recipients& recipients = item->Recipients();
  // Recipients are numbered from 1. Each unresolved one is resolved before its SMTP address is
  // read through the property accessor.
  for (int i = 1; i <= recipients.Count(); ++i) {
    std::shared_ptr<outlook::Recipient> r = recipients.Item(i);
    if (!r->Resolved()) r->Resolve();
    addresses.push_back(r->PropertyAccessor().GetProperty(outlook::kDaslSmtpAddress).ToText());
  }
  if (addresses.empty()) {
    ui.MessageDlg(kNoRecipient, MsgKind::Error, MsgButtons::Abort);
    return false;
  }
  std::vector<Text> withKey, withoutKey;
  // Each address goes either to the list that has a public certificate file or to the list that
  // lacks one.
  for (const Text& a : addresses) (HasPublicCert(a) ? withKey : withoutKey).push_back(a);
  if (!withoutKey.empty()) {
    Text text = kRecipientsWithoutKey;
    for (const Text& a : withoutKey) text += a + u"\r\n";
    // Only Cancel stops here. OK goes on with the recipients that do have a certificate.
    if (ui.MessageDlg(text, MsgKind::Warning, MsgButtons::OKCancel) == MsgButton::Cancel) return false;
  }
  if (!withKey.empty()) {
    // The own certificate name is added after the recipients. The renaming walk receives this list
    // but does not use it.
    withKey.push_back(currentECCCert.myECCCertName);
    renaming_.encryptEmailAttachments(u"ECC", Text(), Text(), Text(), withKey);
    return true;
  }
  // Every recipient lacks a certificate, so the message names the folder the certificates are read
  // from.
  ui.MessageDlg(kNoRecipientKey + CertFolderText(), MsgKind::Error, MsgButtons::Abort);
  return false;
}

// ------------------------------------------------------------------ activation and sink

void TAttachmentProtection::InspectorActivate() {
  TOutlookItem item = state_.GetActiveInspectorItem();
  // Only mail items get the sink and the timer.
  if (!item || item->Class() != outlook::olMail) return;
  if (mailItemSink) {
    std::function<void(std::shared_ptr<outlook::Attachment>)> handler =
        [this](std::shared_ptr<outlook::Attachment> a) { OnMailAttachmentAdd(a); };
    // When a framework is present, the handler is wrapped by its Guarded, which is what the event
    // invokes.
    if (state_.host.Framework()) handler = state_.host.Framework()->Guarded(handler);
    mailItemSink->Connect(item, std::move(handler));
  }
  // InspectorActivated disables the timer again, so it fires once per activation.
  if (state_.TimerInspectorActivate) state_.TimerInspectorActivate->SetEnabled(true);
}

void TAttachmentProtection::InspectorActivated() {
  if (state_.TimerInspectorActivate) state_.TimerInspectorActivate->SetEnabled(false);
  TOutlookItem item = state_.GetActiveInspectorItem();
  if (!item) return;
  UpdateCryptRibbonState(GetEmailUserProp(item, kSealoraMode), GetEmailUserProp(item, kSealora));
  // The cached marking header is replaced by the activated mail's own header value.
  state_.lastItemXHeader = GetEmailProp(item, MarkingHeaderName(state_));
}

void TAttachmentProtection::OnMailAttachmentAdd(const std::shared_ptr<outlook::Attachment>& attachment) {
  if (!attachment) return;
  // The step's own copies end in ".qrx" and do not start it again.
  if (attachment->FileName().ends_with(kProtectedExtension)) return;
  RibbonControl* toggle = Control(state_, kSealoraToggleId);
  if (!toggle || !toggle->Pressed) return;
  // Toggle sees the button still pressed and runs the protection again. The walk skips names that
  // already end in ".qrx", so only the new attachment is renamed.
  Toggle(*toggle);
}

// The sink exists only between this call and FreeMailItemSink. InspectorActivate connects nothing
// while it is missing.
void TAttachmentProtection::CreateMailItemSink() { mailItemSink = std::make_shared<TMailItemSink>(); }

void TAttachmentProtection::FreeMailItemSink() {
  // The sink is disconnected explicitly before release, since another holder of the shared pointer
  // could otherwise keep the connection alive.
  if (mailItemSink) mailItemSink->Disconnect();
  mailItemSink.reset();
}

}  // namespace addin
