#pragma once
// Shell folders and the certificate file names.
//
// GetSpecialFolderPath answers the empty text when a folder is unavailable, as callers
// expect; code that builds a file path inside the application-data folder uses
// AppDataFileName, which refuses (PlatformError) instead of yielding a path at the root.
#include <string>
#include <string_view>

#include "os/text.h"

namespace marking {

using os::Text;

inline constexpr int CSIDL_PERSONAL = 0x0005;  // the user's documents folder
inline constexpr int CSIDL_APPDATA = 0x001A;   // the application-data folder

// The current path of the folder with that id (no trailing separator); the empty text for
// an unknown id or a folder that is unavailable.
Text GetSpecialFolderPath(int CSIDL);

// The application-data folder + "/" + leaf. Throws os::PlatformError when the folder is
// unavailable or the leaf would leave it.
Text AppDataFileName(std::u16string_view leaf);

// The certificate folder inside the application-data folder appData: appData + "/kov_certs"
// (no trailing separator). Callers that need a usable folder check that appData is not empty.
Text ECCCertFolder(const Text& appData);

// A certificate name that stays inside the certificate folder: no separator, no "..", no
// control character, not empty.
bool IsSafeECCCertName(std::string_view name);

// The application-data folder + "/kov_certs/" + Name + ".public" (IsPublic) or ".private", in
// UTF-8. Throws os::PlatformError for a name that IsSafeECCCertName refuses or when the
// application-data folder is unavailable.
std::string getECCCertFileName(const std::string& Name, bool IsPublic);

}  // namespace marking
