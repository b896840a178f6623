#include "addin/attachment_renaming.h"

#include <exception>
#include <functional>
#include <string>

#include "addin/module_state.h"
#include "marking/special_folders.h"
#include "os/file_names.h"
#include "os/files.h"
#include "os/platform_error.h"

namespace addin {

using os::PlatformError;
using os::fs::path;
namespace outlook = office::outlook;

bool IsProtectedFileName(const Text& fileName) { return os::UpperFileExt(fileName) == kProtectedExtensionUpper; }

namespace {

// The most a shortened name keeps of its extensions.
constexpr size_t kMaxKeptTailBytes = 64;

size_t Utf8Bytes(std::u16string_view text) { return os::TextToUtf8(text).size(); }

// The longest start of text whose UTF-8 form has at most maxBytes bytes, never ending inside
// a surrogate pair.
Text CutToBytes(const Text& text, size_t maxBytes) {
  size_t used = 0;
  size_t i = 0;
  while (i < text.size()) {
    const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                      text[i + 1] <= 0xDFFF;
    const size_t units = pair ? 2 : 1;
    const size_t bytes = Utf8Bytes(std::u16string_view(text).substr(i, units));
    if (used + bytes > maxBytes) break;
    used += bytes;
    i += units;
  }
  return text.substr(0, i);
}

// The extensions a shortened name keeps: the last one, and the one before it when the last is
// ".qrx" (report.docx.qrx keeps ".docx.qrx"); none when they are too long.
Text KeptTail(const Text& leaf) {
  const size_t last = leaf.rfind(u'.');
  if (last == Text::npos || last == 0) return Text();
  size_t from = last;
  if (IsProtectedFileName(leaf)) {
    const size_t before = leaf.rfind(u'.', last - 1);
    if (before != Text::npos && before > 0 && Utf8Bytes(std::u16string_view(leaf).substr(before)) <= kMaxKeptTailBytes)
      from = before;
  }
  const Text tail = leaf.substr(from);
  return Utf8Bytes(tail) <= kMaxKeptTailBytes ? tail : Text();
}

}  // namespace

Text WorkFileLeafName(const Text& fileName) {
  Text leaf = fileName;
  if (!outlook::IsAttachmentFileName(leaf)) {
    for (char16_t& c : leaf) {
      if (c == 0 || c == u'/') c = u'_';
    }
    if (leaf.empty() || leaf == u"." || leaf == u"..") leaf = u"attachment";
  }
  if (Utf8Bytes(leaf) <= kWorkFileNameMaxBytes) return leaf;
  const Text tail = KeptTail(leaf);
  return CutToBytes(leaf.substr(0, leaf.size() - tail.size()), kWorkFileNameMaxBytes - Utf8Bytes(tail)) + tail;
}

namespace {

// The work folder, created when missing. Empty when the application-data folder is not
// available or the folder cannot be created: the first attachment then fails with that.
path PrepareWorkFolder(std::string& problem) {
  try {
    path folder = os::PathFromText(marking::AppDataFileName(kWorkFolderName));
    os::CreateDirectories(folder);
    return folder;
  } catch (const std::exception& e) {
    problem = e.what();
    return path();
  }
}

path WorkFile(const path& folder, const std::string& problem, const Text& fileName) {
  if (folder.empty()) throw PlatformError("The work folder for attachments is not available: " + problem);
  const Text leaf = WorkFileLeafName(fileName);
  if (!outlook::IsAttachmentFileName(leaf)) throw PlatformError("The attachment name cannot be used for a work file.");
  return folder / os::PathFromText(leaf);
}

// Replaces the attachment at `index` by a copy of its content saved under `copyName`: the
// content is saved into the work folder, copied to the copy's work file, the copy is added at
// the end (shown as copyName), and only then is the attachment removed. Both work files are
// removed afterwards.
void ReplaceAttachment(outlook::OutlookItem& item, outlook::Attachment& attachment, const path& folder,
                       const std::string& problem, const Text& copyName) {
  const Text name = attachment.FileName();
  const path saved = WorkFile(folder, problem, name);
  const path copy = WorkFile(folder, problem, copyName);
  if (saved == copy)
    throw PlatformError("The attachment \"" + os::TextToUtf8(name) + "\" has no work-file name of its own.");
  // Both work files go, also when an error passes, so the work folder is left empty.
  const os::RemoveFileOnExit removeSaved(saved), removeCopy(copy);
  attachment.SaveAsFile(os::TextFromPath(saved));
  if (!os::FileExists(saved))
    throw PlatformError("The attachment \"" + os::TextToUtf8(name) + "\" could not be saved into the work folder.");
  if (!os::CopyFile(saved, copy))
    throw PlatformError("The copy of the attachment \"" + os::TextToUtf8(name) +
                        "\" could not be written into the work folder.");
  item.Attachments().Add(os::TextFromPath(copy), 0, kAppendPosition, copyName);
  attachment.Delete();
}

// The walk both steps share: the progress window, the work folder, the mail saved first, then
// every attachment the mail had before the walk, each examined once. `handle` answers the
// copy's name for an attachment to replace, or nothing to leave it. An attachment that cannot
// be replaced stays as it is and the walk goes on with the next; the failures are reported
// together at the end (`what` names the step in that report).
void RenameAttachments(TModuleState& state, const char* what,
                       const std::function<bool(const Text& name, Text& copyName)>& handle) {
  TProgressScope progress(state.ProgressForm.get());
  progress.ShowAtCursor();
  std::string problem;
  const path folder = PrepareWorkFolder(problem);
  TOutlookItem item = GetActiveMailItem(state.host.FOutlook);
  if (!item) return;
  item->Save();
  outlook::Attachments& attachments = item->Attachments();
  const int count = attachments.Count();
  std::string failures;
  int index = 1;
  for (int pass = 1; pass <= count; ++pass) {
    const int now = attachments.Count();
    if (now <= 0 || index > now) break;
    progress.Set(pass * 100 / now);
    std::shared_ptr<outlook::Attachment> attachment = attachments.Item(index);
    const Text name = attachment->FileName();
    Text copyName;
    if (!handle(name, copyName)) {
      ++index;
      continue;
    }
    // The attachments behind this one move up and the copy is last: the same index is
    // examined again at the next pass. One that failed stays where it is: the walk goes on
    // behind it.
    try {
      ReplaceAttachment(*item, *attachment, folder, problem, copyName);
    } catch (const std::exception& e) {
      failures += "\n\"" + os::TextToUtf8(name) + "\": " + e.what();
      ++index;
    }
  }
  if (!failures.empty()) throw PlatformError(std::string(what) + failures);
}

}  // namespace

bool TAttachmentRenaming::encryptEmailAttachments(const Text& /*method*/, const Text& /*p1*/, const Text& /*p2*/,
                                                  const Text& /*p3*/, const std::vector<Text>& /*list*/) {
  RenameAttachments(state_, "These attachments could not be protected:", [](const Text& name, Text& copyName) {
    if (IsProtectedFileName(name)) return false;
    copyName = name + kProtectedExtension;
    return true;
  });
  return false;
}

bool TAttachmentRenaming::decryptEmailAttachments(const Text&, const Text&, const Text&) {
  RenameAttachments(state_, "These attachments could not be renamed back:", [](const Text& name, Text& copyName) {
    if (!IsProtectedFileName(name)) return false;
    copyName = name.substr(0, name.size() - 4);
    // A name that is nothing but the extension has no name to go back to: it stays.
    return !copyName.empty();
  });
  return false;
}

}  // namespace addin
