#pragma once
// Small lookups in the certificate folder (the application-data folder + "/kov_certs/"):
// whether a correspondent's public certificate or the own key files are at hand. Names come
// from outside (recipient addresses, the per-user file): a name that would leave the folder
// has no file there.
#include "platform/text.h"

namespace addin {

using platform::Text;

// Bits of the own-certificate flags.
inline constexpr int kOwnCertNoName = 1;        // the own certificate name is empty
inline constexpr int kOwnCertNoPrivateKey = 2;  // no private-key file of that name
inline constexpr int kOwnCertNoPublicKey = 4;   // no public-certificate file of that name

// The certificate folder with its trailing separator, as shown to the user; the empty text
// when the application-data folder is not available.
Text ECCCertFolder();

// A public-certificate file (".public") or private-key file (".private") of the name exists
// in the certificate folder. False for a name that would leave the folder.
bool ECCPublicCertExists(const Text& name);
bool ECCPrivateCertExists(const Text& name);

// The own-certificate flags of a name (an empty name gives all three).
int ECCOwnCertFlags(const Text& name);

}  // namespace addin
