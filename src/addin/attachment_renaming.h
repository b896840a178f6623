#pragma once
// Attachment renaming: protecting a mail's attachments replaces each one by a copy of the
// same content whose file name has ".qrx" appended (report.docx becomes report.docx.qrx);
// removing protection takes the ".qrx" off again. The content never changes.
//
// Each attachment passes through the work folder (the application-data folder +
// "/kov_temp/"), which holds the two files of one attachment at a time and is left empty.
// TAttachmentRenaming below runs both steps on the active inspector's mail; it keeps a
// reference to the module state (the connected Outlook, the progress window).
#include <cstddef>
#include <vector>

#include "addin/module_state.h"
#include "os/text.h"

namespace addin {

using os::Text;

// The protected-file extension, appended to the whole file name.
inline constexpr char16_t kProtectedExtension[] = u".qrx";
// Its upper-case form: a name is protected when its extension in upper case is this.
inline constexpr char16_t kProtectedExtensionUpper[] = u".QRX";
// The work folder inside the application-data folder.
inline constexpr char16_t kWorkFolderName[] = u"kov_temp";
// The position that appends an attachment at the end (the largest 32-bit signed integer); also
// used when the own public key is attached.
inline constexpr int kAppendPosition = 2147483647;

// The longest work-file name (bytes of UTF-8): below the file system's 255, so that the
// temporary name the file layer writes beside a file (its name plus a suffix) fits as well.
inline constexpr size_t kWorkFileNameMaxBytes = 180;

// True when the name's extension in upper case is ".QRX".
bool IsProtectedFileName(const Text& fileName);

// The name under which an attachment's content is written into the work folder. An
// attachment's file name comes from outside: a name that a file can have here
// (outlook::IsAttachmentFileName) is used as it is (so the copy added back keeps it);
// otherwise every "/" and NUL becomes "_", and a name that is then empty, "." or ".."
// becomes "attachment". A name
// longer than kWorkFileNameMaxBytes is shortened, keeping its last
// extension (both, as ".docx.qrx", when the last is ".qrx"); the copy added back takes the
// whole name from its display name. The answer never leaves the folder it is joined to.
Text WorkFileLeafName(const Text& fileName);

class TAttachmentRenaming {
 public:
  explicit TAttachmentRenaming(TModuleState& state) : state_(state) {}

  // Appends ".qrx" to every attachment of the active inspector's mail (the send check passes
  // "Table"); the reverse step removes it again. The mail is saved first; an attachment
  // that cannot be replaced stays as it is, and the failures are raised together at the end
  // (PlatformError). Both answer false.
  bool encryptEmailAttachments(const Text& method, const Text& p1, const Text& p2, const Text& p3,
                               const std::vector<Text>& list);
  bool decryptEmailAttachments(const Text& p1, const Text& p2, const Text& p3);

 private:
  TModuleState& state_;
};

}  // namespace addin
