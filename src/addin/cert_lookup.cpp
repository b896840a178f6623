/*
 * Answers whether certificate files exist for a name by checking the name both as a certificate
 * name and as a leaf file name, then building its path and testing it. Any failure counts as
 * absent.
 */
#include "addin/cert_lookup.h"

#include <exception>

#include "marking/special_folders.h"
#include "platform/files.h"

namespace addin {

namespace {

// An exception from conversion or path building answers false, so these lookups never throw.
bool CertFileExists(const Text& name, bool isPublic) {
  try {
    const std::string utf8 = platform::TextToUtf8(name);
    if (!marking::IsSafeECCCertName(utf8) || !platform::IsSafeLeafName(name)) return false;
    return platform::FileExists(platform::fs::path(marking::getECCCertFileName(utf8, isPublic)));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

Text ECCCertFolder() {
  const Text appData = marking::GetSpecialFolderPath(marking::CSIDL_APPDATA);
  if (appData.empty()) return Text();
  return appData + u"/kov_certs/";
}

bool ECCPublicCertExists(const Text& name) { return CertFileExists(name, true); }
bool ECCPrivateCertExists(const Text& name) { return CertFileExists(name, false); }

// One bit per missing piece: a name whose private-key file exists but whose public file does not
// gives 4.
int ECCOwnCertFlags(const Text& name) {
  int flags = 0;
  if (name.empty()) flags += kOwnCertNoName;
  if (!ECCPrivateCertExists(name)) flags += kOwnCertNoPrivateKey;
  if (!ECCPublicCertExists(name)) flags += kOwnCertNoPublicKey;
  return flags;
}

}  // namespace addin
