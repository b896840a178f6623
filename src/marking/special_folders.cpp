#include "marking/special_folders.h"

#include <exception>
#include <string>

#include "os/files.h"
#include "os/machine.h"
#include "os/platform_error.h"

namespace marking {

Text GetSpecialFolderPath(int CSIDL) {
  try {
    auto& folders = platform::Machine().Dirs();
    if (CSIDL == CSIDL_APPDATA) return platform::TextFromPath(folders.AppData());
    if (CSIDL == CSIDL_PERSONAL) return platform::TextFromPath(folders.Personal());
  } catch (const platform::PlatformError&) {
  }
  return Text();
}

namespace {

// The error for an application-data folder that cannot be used, naming the folder when the
// machine's folders can say which it is.
platform::PlatformError AppDataUnavailable() {
  try {
    platform::Machine().Dirs().AppData();
  } catch (const std::exception& e) {
    return platform::PlatformError(std::string("the application-data folder is not available: ") + e.what());
  }
  return platform::PlatformError("the application-data folder is not available");
}

}  // namespace

Text AppDataFileName(std::u16string_view leaf) {
  Text folder = GetSpecialFolderPath(CSIDL_APPDATA);
  if (folder.empty()) throw AppDataUnavailable();
  if (!platform::IsSafeLeafName(leaf))
    throw platform::PlatformError("the file name \"" + platform::TextToUtf8(leaf) + "\" would leave its folder");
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
  if (!IsSafeECCCertName(Name))
    throw platform::PlatformError("the certificate name \"" + Name + "\" is not a valid file name");
  Text folder = GetSpecialFolderPath(CSIDL_APPDATA);
  if (folder.empty()) throw AppDataUnavailable();
  return platform::TextToUtf8(ECCCertFolder(folder)) + "/" + Name + (IsPublic ? ".public" : ".private");
}

}  // namespace marking
