#include "addin/attachment_renaming.h"

#include <exception>
#include <functional>
#include <string>

#include "addin/addin_module.h"
#include "addin/send_check.h"
#include "marking/special_folders.h"
#include "platform/files.h"
#include "platform/platform_error.h"

namespace addin {

using platform::PlatformError;
using platform::fs::path;
namespace outlook = platform::outlook;

bool IsProtectedFileName(const Text& fileName) { return UpperFileExt(fileName) == kProtectedExtensionUpper; }

Text WorkFileLeafName(const Text& fileName) {
  if (platform::IsSafeLeafName(fileName)) return fileName;
  Text leaf = fileName;
  for (char16_t& c : leaf) {
    if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\') c = u'_';
  }
  if (leaf.empty() || leaf == u"." || leaf == u"..") leaf = u"attachment";
  return leaf;
}

namespace {

// The work folder, created when missing. Empty when the application-data folder is not
// available or the folder cannot be created: the first attachment then fails with that.
path PrepareWorkFolder(std::string& problem) {
  try {
    path folder = platform::PathFromText(marking::AppDataFileName(kWorkFolderName));
    platform::CreateDirectories(folder);
    return folder;
  } catch (const std::exception& e) {
    problem = e.what();
    return path();
  }
}

path WorkFile(const path& folder, const std::string& problem, const Text& fileName) {
  if (folder.empty()) throw PlatformError("The work folder for attachments is not available: " + problem);
  auto file = platform::SafeChild(folder, WorkFileLeafName(fileName));
  if (!file) throw PlatformError("The attachment name cannot be used for a work file.");
  return *file;
}

// Replaces the attachment at `index` by a copy of its content saved under `copyName`: the
// content is saved into the work folder, copied to the copy's work file, the copy is added at
// the end, and only then is the attachment removed. Both work files are removed afterwards.
void ReplaceAttachment(outlook::OutlookItem& item, outlook::Attachment& attachment, const path& folder,
                       const std::string& problem, const Text& copyName) {
  const Text name = attachment.FileName();
  const path saved = WorkFile(folder, problem, name);
  const path copy = WorkFile(folder, problem, copyName);
  // Both work files go, also when an error passes, so the work folder is left empty.
  const platform::RemoveFileOnExit removeSaved(saved), removeCopy(copy);
  attachment.SaveAsFile(platform::TextFromPath(saved));
  if (!platform::FileExists(saved))
    throw PlatformError("The attachment \"" + platform::TextToUtf8(name) + "\" could not be saved into the work folder.");
  if (!platform::CopyFile(saved, copy))
    throw PlatformError("The copy of the attachment \"" + platform::TextToUtf8(name) +
                        "\" could not be written into the work folder.");
  item.Attachments().Add(platform::TextFromPath(copy), 0, kAppendPosition, copyName);
  attachment.Delete();
}

// The walk both steps share: the progress window, the work folder, the mail saved first, then
// every attachment the mail had before the walk, each examined once. `handle` answers the
// copy's name for an attachment to replace, or nothing to leave it.
void RenameAttachments(TAddInModule& module, const std::function<bool(const Text& name, Text& copyName)>& handle) {
  TProgressScope progress(module.ProgressForm.get());
  progress.ShowAtCursor();
  std::string problem;
  const path folder = PrepareWorkFolder(problem);
  TOutlookItem item = GetActiveMailItem(module.FOutlook);
  if (!item) return;
  item->Save();
  outlook::Attachments& attachments = item->Attachments();
  const int count = attachments.Count();
  int index = 1;
  for (int pass = 1; pass <= count; ++pass) {
    const int now = attachments.Count();
    if (now <= 0 || index > now) break;
    progress.Set(pass * 100 / now);
    std::shared_ptr<outlook::Attachment> attachment = attachments.Item(index);
    Text copyName;
    if (!handle(attachment->FileName(), copyName)) {
      ++index;
      continue;
    }
    // The attachments behind this one move up and the copy is last: the same index is
    // examined again at the next pass.
    ReplaceAttachment(*item, *attachment, folder, problem, copyName);
  }
}

}  // namespace

bool TAddInModule::encryptEmailAttachments(const Text& /*method*/, const Text& /*p1*/, const Text& /*p2*/,
                                           const Text& /*p3*/, const std::vector<Text>& /*list*/) {
  RenameAttachments(*this, [](const Text& name, Text& copyName) {
    if (IsProtectedFileName(name)) return false;
    copyName = name + kProtectedExtension;
    return true;
  });
  return false;
}

bool TAddInModule::decryptEmailAttachments(const Text&, const Text&, const Text&) {
  RenameAttachments(*this, [](const Text& name, Text& copyName) {
    if (!IsProtectedFileName(name)) return false;
    copyName = name.substr(0, name.size() - 4);
    // A name that is nothing but the extension has no name to go back to: it stays.
    return !copyName.empty();
  });
  return false;
}

}  // namespace addin
