#pragma once
// The open documents (workbooks, presentations) of an in-memory host: lookups as the Office
// collections do them, retiring a closed one, and the Save As prompt of a document without
// a file name. Failures throw PlatformError, as a failing Office call would.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "office/common/document_files.h"
#include "os/platform_error.h"
#include "os/text.h"
#include "ui/user_interface.h"

namespace office {

using os::Text;

// Item(index) of a collection, counted from 1; collection names it in the error.
template <class T>
T& ItemAt(const std::vector<std::unique_ptr<T>>& items, int index, const char* collection) {
  if (index < 1 || index > static_cast<int>(items.size()))
    throw os::PlatformError(std::string(collection) + ": index " + std::to_string(index) + " out of range");
  return *items[index - 1];
}

// Item(name) of a collection: the first whose Name matches, ignoring case. The error says
// "<collection>: no <noun> named "<name>"".
template <class T>
T& ItemNamed(const std::vector<std::unique_ptr<T>>& items, const Text& name, const char* collection,
             const char* noun) {
  for (auto& item : items)
    if (os::SameTextIgnoreCase(item->Name(), name)) return *item;
  throw os::PlatformError(std::string(collection) + ": no " + noun + " named \"" + os::TextToUtf8(name) + "\"");
}

// Moves a closed item from the open list to the closed list, which keeps it alive so that
// references still held to it fail as closed instead of dangling. False when it is not open.
template <class T>
bool MoveToClosed(std::vector<std::unique_ptr<T>>& open, std::vector<std::unique_ptr<T>>& closed, const T* item) {
  for (auto it = open.begin(); it != open.end(); ++it) {
    if (it->get() == item) {
      closed.push_back(std::move(*it));
      open.erase(it);
      return true;
    }
  }
  return false;
}

// Asks for the file to save a document without a file name in: the documents folder and
// its name (with the host's extension `ext`, ".docx") are proposed, a relative answer is
// taken in the documents folder and a name without an extension gets `ext`. The absolute
// path chosen, or nothing when the person cancels (or answers a folder). Without a user
// interface fails with nobodyToAsk.
inline std::optional<Text> AskSaveAsPath(ui::UserInterface* ui, const Text& name, const Text& ext, const char* nobodyToAsk) {
  if (!ui) throw os::PlatformError(nobodyToAsk);
  const Text folder = DocumentsFolder();
  Text chosen = JoinPath(folder, name.find(u'.') == Text::npos ? name + ext : name);
  if (!ui->PromptForFileName(u"Save As", true, chosen)) return std::nullopt;
  Text target = SaveAsTarget(folder, chosen, ext);
  if (target.empty()) return std::nullopt;
  return target;
}

}  // namespace office
