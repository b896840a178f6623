#include "addin/attachment_check.h"

#include <filesystem>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "addin/module_state.h"
#include "addin/attachment_renaming.h"
#include "addin/attachment_verifier.h"
#include "addin/current_marking.h"
#include "addin/mail_body_marking.h"
#include "addin/outlook_props.h"
#include "addin/pdf_marking_metadata.h"
#include "base/file_lock.h"
#include "marking/special_folders.h"
#include "office/common/package.h"
#include "office/excel/excel_host.h"
#include "os/file_names.h"
#include "os/files.h"
#include "office/office_apps.h"
#include "os/platform_error.h"
#include "office/powerpoint/powerpoint_host.h"
#include "office/word/word_host.h"

namespace addin {

using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using os::PlatformError;
namespace ol = office::outlook;
using office::ooxml::OfficeApp;

namespace {

struct TKindEntry {
  const char16_t* ext;  // upper case, with the dot
  TAttachmentKind kind;
};

constexpr TKindEntry kKinds[] = {
    {u".DOCX", TAttachmentKind::Word},        {u".DOC", TAttachmentKind::Word},
    {u".XLSX", TAttachmentKind::Excel},       {u".XLS", TAttachmentKind::Excel},
    {u".PPTX", TAttachmentKind::PowerPoint},  {u".PPT", TAttachmentKind::PowerPoint},
    {u".PDF", TAttachmentKind::Pdf},
};

// Protection appends ".qrx" to a name and leaves the content as it is: such an attachment is
// the document beneath the name (report.docx.qrx is a Word document).
Text NameBeneathProtection(Text fileName) {
  while (IsProtectedFileName(fileName)) fileName.resize(fileName.size() - 4);
  return fileName;
}

const TKindEntry* FindKind(const Text& fileName) {
  const Text ext = os::UpperFileExt(NameBeneathProtection(fileName));
  if (ext.empty()) return nullptr;
  for (const TKindEntry& e : kKinds)
    if (ext == e.ext) return &e;
  return nullptr;
}

// The guarded read: the record, or nothing when the document has no such variable or
// property (or the read fails otherwise).
template <class Read>
std::optional<Text> GuardedRead(Read read) {
  try {
    return read();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Each reader opens the copy in a hidden instance of its application, reads the record and
// closes the document without saving. Errors of starting, opening and closing reach the
// caller (which counts the attachment as unmarked); the application is released in any case.
std::optional<Text> ReadWordRecord(const Text& path, const Text& name) {
  office::ooxml::OfficeApplication app = office::ooxml::CreateOleObject(u"Word.Application");
  office::word::Application& word = *app.word;
  word.SetVisible(false);
  word.Documents().Open(path);
  std::optional<Text> record = GuardedRead([&] { return word.ActiveDocument().Variables().Item(name).Value(); });
  word.ActiveDocument().Close(0);
  word.Quit();
  return record;
}

std::optional<Text> ReadExcelRecord(const Text& path, const Text& name) {
  office::ooxml::OfficeApplication app = office::ooxml::CreateOleObject(u"Excel.Application");
  office::excel::Application& excel = *app.excel;
  excel.SetVisible(false);
  office::excel::Workbook& book = excel.Workbooks().Open(path);
  std::optional<Text> record =
      GuardedRead([&] { return excel.ActiveWorkbook().CustomDocumentProperties().Item(name).Value(); });
  book.Close(false);
  excel.Quit();
  return record;
}

std::optional<Text> ReadPowerPointRecord(const Text& path, const Text& name) {
  office::ooxml::OfficeApplication app = office::ooxml::CreateOleObject(u"PowerPoint.Application");
  // ReadOnly, not Untitled, without a window.
  office::powerpoint::Presentation& pres = app.powerPoint->Presentations().Open(path, -1, 0, 0);
  std::optional<Text> record = GuardedRead([&] { return pres.CustomDocumentProperties().Item(name).Value(); });
  pres.Close();
  return record;
}

}  // namespace

TAttachmentKind AttachmentKindOfFileName(const Text& fileName) {
  const TKindEntry* e = FindKind(fileName);
  return e ? e->kind : TAttachmentKind::None;
}

Text AttachmentTempFileName(const Text& fileName) {
  const TKindEntry* e = FindKind(fileName);
  if (!e) throw PlatformError("No temporary file for an attachment of this type: " + os::TextToUtf8(fileName));
  return marking::AppDataFileName(Text(kAttachmentTempLeaf) + e->ext);
}

namespace {

std::filesystem::path AttachmentCopiesLockPath() {
  return os::PathFromText(marking::AppDataFileName(Text(u".") + kAttachmentTempLeaf));
}

// Removes every "Sentravale_TempData.<ext>" of the folder; the caller holds the lock.
void RemoveAttachmentCopiesIn(const std::filesystem::path& folder) {
  const std::string prefix = os::TextToUtf8(kAttachmentTempLeaf) + ".";
  for (const std::filesystem::path& entry : os::ListFolder(folder))
    if (entry.filename().string().rfind(prefix, 0) == 0) os::DeleteFile(entry);
}

}  // namespace

void RemoveLeftAttachmentCopies() {
  const std::filesystem::path lockPath = AttachmentCopiesLockPath();
  // A check running in another process holds the lock while it reads its copies: they are
  // its own, and the next sweep (or check) removes what stays.
  const std::optional<base::FileLock> lock =
      os::AsPlatformError({}, [&] { return base::FileLock::TryLock(lockPath); });
  if (!lock) return;
  RemoveAttachmentCopiesIn(lockPath.parent_path());
}

void TAttachmentCheck::getEmailWordAttachmentsClassification(Text& summaryText, int& classLevel) {
  summaryText.clear();
  classLevel = 0;

  const TOutlookItem mail = GetActiveMailItem(state_.host.FOutlook);
  if (!mail) return;

  const int mailLevel = state_.GetClassLevelFromXJSON(GetEmailUserProp(mail, kXCurrentMark));
  const Text markingName = MarkingHeaderName(state_);

  auto rate = [&](const std::optional<Text>& record, const Text& name, bool office) {
    if (!record) {
      summaryText += name + kAttachmentNoClassification + kAttachmentRequestSuffix + u"\r";
      classLevel = kUnmarkedAttachmentLevel;
      return;
    }
    const int level = state_.GetClassLevelFromXJSON(*record);
    if (level == -1) {
      summaryText += name + kAttachmentNoProperClassification;
      if (office) summaryText += kAttachmentRequestSuffix;
      summaryText += u"\r";
      classLevel = kUnmarkedAttachmentLevel;
    }
    if (mailLevel < level) {
      marking::TRelForm& form = state_.Form();
      const int i = ClassIndexOfLevel(form, level);
      Text caption = i >= 0 && i < form.rgClassifications.Count() ? form.rgClassifications.Item(i) : Text();
      // A level without a caption is named by the record's own class code.
      if (caption.empty()) caption = RecordClassCode(*record).value_or(Text());
      summaryText += name + u": " + caption + u"\r";
    }
    if (classLevel < level) classLevel = level;
  };

  // Two rounds over the attachments. The first saves each Office document's copy, opens it
  // (its zip directory) and hands it to the verifier, whose threads verify it from the file
  // opened then while the next copies are made; a PDF's copy is read at once. The second
  // rates the attachments in order: an Office document's record is read (from a new copy)
  // only once its verification has passed. Only the verification leaves this thread.
  struct TPending {
    std::shared_ptr<ol::Attachment> att;
    Text name;
    TAttachmentKind kind = TAttachmentKind::None;
    bool copied = false;  // the first copy was saved and opened
    size_t ticket = 0;
    std::optional<Text> record;  // a PDF's
  };
  TProgressScope progress(state_.ProgressForm.get());
  progress.ShowAtCursor();  // at the mouse pointer, the bar at 0
  ol::Attachments& attachments = mail->Attachments();
  const int n = attachments.Count();
  // Held from the first copy on: no other process's check uses the same copies meanwhile,
  // and what a stopped check left behind goes first.
  std::optional<base::FileLock> copiesLock;
  TAttachmentVerifier verifier(verificationThreads_);
  std::vector<TPending> pending;
  for (int i = 1; i <= n; ++i) {
    TPending p;
    p.att = attachments.Item(i);
    p.name = p.att->FileName();
    p.kind = AttachmentKindOfFileName(p.name);
    if (p.kind == TAttachmentKind::None) {
      pending.push_back(std::move(p));
      continue;
    }
    // The temporary copy goes when the attachment is done with, also when reading it failed:
    // no copy of mail content stays behind. (An Office copy's open file is read on until its
    // verification ends, under no name.)
    const Text tempFile = AttachmentTempFileName(p.name);
    if (!copiesLock) {
      const std::filesystem::path lockPath = AttachmentCopiesLockPath();
      os::AsPlatformError({}, [&] { copiesLock.emplace(lockPath); });
      RemoveAttachmentCopiesIn(lockPath.parent_path());
    }
    const os::RemoveFileOnExit temp(os::PathFromText(tempFile));
    // An attachment that cannot be saved, opened or read counts as unmarked: an Office
    // document as one without a classification, a PDF as one without a proper one. An
    // Office document is read only as far as its record, so every part its host would read
    // to open it whole is verified first: one that could not be opened whole is unmarked.
    try {
      p.att->SaveAsFile(tempFile);
      switch (p.kind) {
        case TAttachmentKind::Word:
          p.ticket = verifier.Add(tempFile, OfficeApp::Word);
          break;
        case TAttachmentKind::Excel:
          p.ticket = verifier.Add(tempFile, OfficeApp::Excel);
          break;
        case TAttachmentKind::PowerPoint:
          p.ticket = verifier.Add(tempFile, OfficeApp::PowerPoint);
          break;
        case TAttachmentKind::Pdf:
          p.record = GetPDFMetadataValue(markingName, tempFile);
          break;
        case TAttachmentKind::None:
          break;
      }
      p.copied = true;
    } catch (...) {
      // Whatever failed (a damaged document, a failing host), nothing of it is trusted.
      p.copied = false;
    }
    pending.push_back(std::move(p));
  }

  for (int i = 1; i <= n; ++i) {
    progress.Set(i * 100 / n);
    TPending& p = pending[static_cast<size_t>(i - 1)];
    if (p.kind == TAttachmentKind::None) continue;
    std::optional<Text> record;
    if (p.kind == TAttachmentKind::Pdf) {
      record = p.copied ? p.record : std::optional<Text>(Text());
    } else if (p.copied && verifier.OpensWhole(p.ticket)) {
      const Text tempFile = AttachmentTempFileName(p.name);
      const os::RemoveFileOnExit temp(os::PathFromText(tempFile));
      try {
        p.att->SaveAsFile(tempFile);
        switch (p.kind) {
          case TAttachmentKind::Word: record = ReadWordRecord(tempFile, markingName); break;
          case TAttachmentKind::Excel: record = ReadExcelRecord(tempFile, markingName); break;
          case TAttachmentKind::PowerPoint: record = ReadPowerPointRecord(tempFile, markingName); break;
          case TAttachmentKind::Pdf:
          case TAttachmentKind::None: break;
        }
      } catch (...) {
        record = std::nullopt;
      }
    }
    rate(record, p.name, p.kind != TAttachmentKind::Pdf);
  }
}

bool TAttachmentCheck::verifyEmailClassToAttachClass() {
  const bool allowLower = state_.config.allowLowerAttachmentClassification;
  const bool warnLower = state_.config.warnLowerAttachmentClassification;
  if (allowLower && !warnLower) return true;

  Text summary;
  int level = 0;
  getEmailWordAttachmentsClassification(summary, level);
  if (summary.empty()) return true;

  const TOutlookItem item = state_.GetActiveInspectorItem();
  if (!item) return true;
  const int mailLevel = state_.GetClassLevelFromXJSON(GetEmailUserProp(item, kXCurrentMark));
  if (!(mailLevel < level)) return true;

  ui::UserInterface& ui = state_.Ui();
  const bool unmarked = level == kUnmarkedAttachmentLevel;
  if (allowLower && warnLower) {
    const Text text = Text(unmarked ? kAttachmentWarnUnclassified : kAttachmentWarnHigher) + summary;
    return ui.MessageDlg(text, MsgKind::Warning, MsgButtons::OKCancel) == MsgButton::OK;
  }
  const Text text = Text(unmarked ? kAttachmentErrorUnclassified : kAttachmentErrorHigher) + summary;
  ui.MessageDlg(text, MsgKind::Error, MsgButtons::Abort);
  return false;
}

}  // namespace addin
