#pragma once
// Attachment protection: a mail's compose window carries the Sealora split button, a toggle
// that protects the mail's attachments (the renaming step, addin/attachment_renaming.h) and
// a menu with the protection modes Generic, PIN and Certificate and a Decrypt command. The
// mode, the session key and the on/off state are user properties of the mail ("SealoraMode",
// "SealoraPin", "Sealora"); the ribbon shows the state of the mail window activated last.
//
// The session key itself is never stored, logged or shown: "SealoraPin" holds a salted
// PBKDF2-HMAC-SHA256 verifier of it (SessionKeyVerifier), the PIN button shows it masked, and
// it is cleared whenever the PIN mode ends.
#include <memory>

#include "addin/attachment_renaming.h"
#include "addin/certificate_commands.h"
#include "addin/module_state.h"
#include "office/outlook/outlook_host.h"
#include "os/text.h"
#include "ui/ribbon.h"

namespace addin {

using os::Text;

// Mode values of "SealoraMode" and the state value of "Sealora".
inline constexpr char16_t kSealoraModeGeneric[] = u"Generic";
inline constexpr char16_t kSealoraModePin[] = u"Pin";
inline constexpr char16_t kSealoraModeCertificate[] = u"Certificate";
inline constexpr char16_t kSealoraEnabled[] = u"enabled";

// The compose tab's Sealora controls and the read-mail tab's Decrypt button.
inline constexpr char16_t kSealoraToggleId[] = u"rtSentravaleOutlook.sealora";
inline constexpr char16_t kSealoraGenericId[] = u"rtSentravaleOutlook.sealora.generic";
inline constexpr char16_t kSealoraPinId[] = u"rtSentravaleOutlook.sealora.pin";
inline constexpr char16_t kSealoraCertificateId[] = u"rtSentravaleOutlook.sealora.certificate";
inline constexpr char16_t kSealoraDecryptId[] = u"rtSentravaleOutlook.sealora.decrypt";
inline constexpr char16_t kSealoraReadDecryptId[] = u"rtSentravaleOutlook_ReadMail.sealora.decrypt";

// The PIN button's caption while the PIN mode is chosen (the key is never shown).
inline constexpr char16_t kPinCaptionMasked[] = u"PIN: ********";
// Session keys shorter than this are used only after a confirmation.
inline constexpr size_t kMinSessionKeyLength = 8;

// The stored form of a session key: "pbkdf2-sha256$<rounds>$<salt, hex>$<derived key, hex>"
// with a fresh random salt. The key (UTF-8) cannot be read back from it. No step asks for
// the key again: the renaming step does not depend on it.
Text SessionKeyVerifier(const Text& key);

// The Sealora commands of the compose and read-mail tabs, the mail-item sink that protects
// attachments added while the toggle is pressed, and the ribbon state of the mail window
// activated last. Keeps references to the module state, the renaming step (which the send
// check shares) and the certificate commands (the own key pair of the Certificate mode).
// Errors of the renaming and of the host reach the caller (the framework's error box), after
// the ribbon has been set to what the mail holds.
class TAttachmentProtection {
 public:
  TAttachmentProtection(TModuleState& state, TAttachmentRenaming& renaming, TCertificateCommands& certificates)
      : state_(state), certificates_(certificates), renaming_(renaming) {}

  // The compose tab's Sealora controls from a mode ("Generic", "Pin", "Certificate" or
  // empty, compared exactly) and a protection state (empty: not protected).
  void UpdateCryptRibbonState(const Text& mode, const Text& state);
  // The Certificate mode: checks the recipients' public certificates (asking when some lack
  // one) and runs the renaming step; true when it ran.
  bool sealoraECCEncrypt();
  // The mail-item sink's attachment-added handler: a new attachment that is not a ".qrx"
  // copy runs the protection again while the Sealora toggle is pressed.
  void OnMailAttachmentAdd(const std::shared_ptr<office::outlook::Attachment>& attachment);
  // Outlook's InspectorActivate: connects the sink to the activated mail and arms
  // TimerInspectorActivate.
  void InspectorActivate();
  // TimerInspectorActivate, 5 ms after the activation: the ribbon from the mail's protection
  // state, and the cached marking header replaced by the mail's own.
  void InspectorActivated();
  // Ribbon commands (sender: the clicked control, toggles already switched): the Sealora
  // toggle, "Generic", "PIN", "Certificate", "Decrypt" (compose and read-mail tabs).
  void Toggle(ui::ribbon::RibbonControl& sender);
  void GenericMode(ui::ribbon::RibbonControl& sender);
  void PinMode(ui::ribbon::RibbonControl& sender);
  void CertificateMode(ui::ribbon::RibbonControl& sender);
  void Decrypt();

  // The mail-item event connection (connection step 9 to shutdown step 1).
  void CreateMailItemSink();
  void FreeMailItemSink();
  class TMailItemSink;
  std::shared_ptr<TMailItemSink> mailItemSink;

  TAttachmentRenaming& Renaming() { return renaming_; }

 private:
  TModuleState& state_;
  TCertificateCommands& certificates_;
  TAttachmentRenaming& renaming_;
};

}  // namespace addin
