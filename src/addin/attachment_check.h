#pragma once
// The attachment classification check of the send check. Every attached Word, Excel,
// PowerPoint and PDF document of the active inspector's mail is copied to a temporary file
// in the application-data folder, opened without a window in its Office application (a PDF
// is read directly), and the class level of its marking record is compared with the mail's:
//
//   kind         extensions (any case)   record read from
//   Word         .DOCX .DOC              the document variable named by the marking name
//   Excel        .XLSX .XLS              the active workbook's custom property of that name
//   PowerPoint   .PPTX .PPT              the presentation's custom property of that name
//   PDF          .PDF                    the marking metadata line of its XMP metadata
//
// A protected attachment ("<name>.qrx", the same content under a longer name) is rated as
// "<name>". Other attachments are skipped. An Office document counts as unmarked unless every
// part its application reads to open it whole is sound (inflates with the right CRC, is
// well-formed XML within the size limits), though only the record is read from it. The
// temporary file is the application-data folder + "/Sentravale_TempData" + the kind's extension (upper case, taken from the table above,
// never from the attachment's name); there is one at a time and it is removed after each
// attachment, also when reading fails. An Office document is copied twice: the first copy
// is opened and removed at once, and verified from the file opened then (under no name) on
// a pool of threads (TAttachmentVerifier) while the next attachments are copied; once that
// passed, a second copy is opened in the application to read the record. TAttachmentCheck
// below runs the check; it keeps a reference to the module state.
#include "addin/attachment_verifier.h"
#include "os/text.h"

namespace addin {

struct TModuleState;

using os::Text;

// The level that stands for an attachment without a usable marking: above every level.
inline constexpr int kUnmarkedAttachmentLevel = 2147483647;

inline constexpr char16_t kAttachmentTempLeaf[] = u"Sentravale_TempData";

// Summary lines (after the attachment's file name).
inline constexpr char16_t kAttachmentNoClassification[] = u": WARNING: FILE HAS NO CLASSIFICATION";
inline constexpr char16_t kAttachmentNoProperClassification[] = u": WARNING: FILE HAS NO PROPER CLASSIFICATION";
// Follows the two texts above for Office documents (not for PDF files).
inline constexpr char16_t kAttachmentRequestSuffix[] = u" (please open the file and mark it)";

// The boxes; the summary follows each.
inline constexpr char16_t kAttachmentWarnUnclassified[] =
    u"Warning: An attachment is not classified.\r(press OK to send anyway)\r\r";
inline constexpr char16_t kAttachmentWarnHigher[] =
    u"Warning: An attached file has a higher classification than the email.\r(press OK to send anyway)\r\r";
inline constexpr char16_t kAttachmentErrorUnclassified[] =
    u"Error: An attached file does not have a classification marking\r(delete the file or open it and mark "
    u"it)\r\r";
inline constexpr char16_t kAttachmentErrorHigher[] =
    u"Error: An attached file has a higher classification than the email!\r(delete file or increase email "
    u"classification)\r\r";

enum class TAttachmentKind { None, Word, Excel, PowerPoint, Pdf };

// The kind of an attachment by its file name's extension (the text from the last ".",
// compared ignoring case), after any ".qrx" is taken off. None for every other name, also
// one without an extension.
TAttachmentKind AttachmentKindOfFileName(const Text& fileName);

// The temporary file for a kind: the application-data folder + "/Sentravale_TempData" + the
// kind's extension in upper case as written in the table (".DOCX" and ".DOC" both map to
// Word, so the extension is passed along; anything outside the table is refused with
// PlatformError). Throws PlatformError when the application-data folder is unavailable.
Text AttachmentTempFileName(const Text& fileName);

// Host processes share the temporary copies' names, so the check holds an advisory lock
// (".Sentravale_TempData.lock" in the application-data folder) while it makes and reads
// them: one check at a time, and a copy found while the lock is free was left by a check
// that was stopped (a killed process). Removes such copies under the lock; never waits for
// it: while a check holds it, nothing is removed. Throws PlatformError when the folder is
// unavailable or the lock file cannot be made.
void RemoveLeftAttachmentCopies();

class TAttachmentCheck {
 public:
  explicit TAttachmentCheck(TModuleState& state) : state_(state) {}

  // summaryText: a line per unmarked or higher attachment; classLevel: the highest level
  // found (2147483647 when an attachment is unmarked). No active mail: empty and 0.
  void getEmailWordAttachmentsClassification(Text& summaryText, int& classLevel);
  // The send check's attachment check: true when the send may proceed (after the warning
  // box, when the configuration warns; false after the error box when it refuses).
  bool verifyEmailClassToAttachClass();

  // How many threads verify Office attachments besides the calling thread (0: it alone);
  // by default one less than the machine's hardware threads. The results are the same.
  void SetVerificationThreads(unsigned threads) { verificationThreads_ = threads; }

 private:
  TModuleState& state_;
  unsigned verificationThreads_ = TAttachmentVerifier::DefaultThreads();
};

}  // namespace addin
