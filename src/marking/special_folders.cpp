/*
 * Resolves the application-data and documents folders and builds file paths inside the
 * application-data folder, raising PlatformError for an unavailable folder or an unsafe name.
 * GetSpecialFolderPath turns platform failures into the empty text, and the path builders treat
 * that empty text as unavailable and throw AppDataUnavailable's error.
 */
#include "marking/special_folders.h"

#include <exception>
#include <string>

#include "os/files.h"
#include "os/machine.h"
#include "os/platform_error.h"

namespace marking {

Text GetSpecialFolderPath(int CSIDL) {
  try {
    auto& folders = os::Machine().Dirs();
    if (CSIDL == CSIDL_APPDATA) return os::TextFromPath(folders.AppData());
    if (CSIDL == CSIDL_PERSONAL) return os::TextFromPath(folders.Personal());
  } catch (const os::PlatformError&) {
  }
  // Reached for any other id as well as after a caught PlatformError.
  return Text();
}

namespace {

// The error for an application-data folder that cannot be used, naming the folder when the
// machine's folders can say which it is.
os::PlatformError AppDataUnavailable() {
  // Repeats the lookup only for its error text; if it now succeeds, the message gives no reason.
  try {
    os::Machine().Dirs().AppData();
  } catch (const std::exception& e) {
    return os::PlatformError(std::string("the application-data folder is not available: ") + e.what());
  }
  return os::PlatformError("the application-data folder is not available");
}

}  // namespace

Text AppDataFileName(std::u16string_view leaf) {
  Text folder = GetSpecialFolderPath(CSIDL_APPDATA);
  if (folder.empty()) throw AppDataUnavailable();
  if (!os::IsSafeLeafName(leaf))
    throw os::PlatformError("the file name \"" + os::TextToUtf8(leaf) + "\" would leave its folder");
  return folder + u"/" + Text(leaf);
}

Text ECCCertFolder(const Text& appData) { return appData + u"/kov_certs"; }

bool IsSafeECCCertName(std::string_view name) {
  if (name.empty() || name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

std::string getECCCertFileName(const std::string& Name, bool IsPublic) {
  // The name is checked before the folder, so an unsafe name is reported even when the folder is
  // missing.
  if (!IsSafeECCCertName(Name))
    throw os::PlatformError("the certificate name \"" + Name + "\" is not a valid file name");
  Text folder = GetSpecialFolderPath(CSIDL_APPDATA);
  if (folder.empty()) throw AppDataUnavailable();
  return os::TextToUtf8(ECCCertFolder(folder)) + "/" + Name + (IsPublic ? ".public" : ".private");
}

}  // namespace marking
