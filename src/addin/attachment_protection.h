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
#include "os/text.h"

namespace addin {

using platform::Text;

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
// with a fresh random salt. The key (UTF-8) cannot be read back from it.
Text SessionKeyVerifier(const Text& key);
// True when `key` is the session key the verifier was made from.
bool SessionKeyMatches(const Text& verifier, const Text& key);

}  // namespace addin
