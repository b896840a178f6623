#pragma once
// Fetching the configuration. Two machine registry values under "\SOFTWARE\SENTRAVALE" name
// the places, "ConfigFile" (primary) and "AlternateConfigFile" (alternate); each is an
// http(s) address or a file path. A fetched file replaces the local copy only when it
// parses and its signature verifies; otherwise an earlier good local copy serves.
//
// The fetched file goes to a download file of this process (the local copy's name + "new." +
// process id), is read once, checked, and renamed onto the local copy in one atomic step;
// the document that was checked is the document handed to the caller. Addresses are
// shown in the log and the tip with any user:password part masked. The signature prefix and
// suffix come from the machine values "SignaturePrefix" and "SignatureSuffix" (both, and
// valid) or, when neither is set, are the built-in ones; they are never logged. Values that
// are set but no valid pair are an error: logged, and nothing is fetched or loaded.
#include <optional>

#include "marking/config_signature.h"
#include "marking/json.h"
#include "os/text.h"

namespace marking {

using os::Text;

inline constexpr char16_t kSentravaleKey[] = u"\\SOFTWARE\\SENTRAVALE";

// kind 1: "ConfigFile", kind 2: "AlternateConfigFile"; the empty text for any other kind or
// a missing key or value.
Text ReadConfigLocation(int kind);

// HTTP GET of url into the file (created anew); false on any failure, the file then removed.
bool DownloadFile(const Text& url, const Text& fileName);

// The file parses as JSON (strict).
bool IsConfigParsable(const Text& fileName);

// The signature prefix and suffix of this machine: the machine values "SignaturePrefix" and
// "SignatureSuffix" when both are set and valid, the built-in ones when neither is set, and
// nothing when they are set but are no valid pair (one missing, or malformed).
std::optional<SignatureSecrets> ReadSignatureSecrets();

// The source as shown in the log and the tip (user:password masked).
Text ShownConfigSource(const Text& source);

// Fetches from the primary, else the alternate place; true when the local copy (fetched now
// or earlier) parses and verifies. Then *document (when given) receives that verified
// document, read once. On false: the error line, a 600 Hz beep of 600 ms and the [Abort] box
// (after a line naming invalid signature settings, when that is the cause).
bool FetchConfiguration(const Text& localPath, JsonNode* document = nullptr);

}  // namespace marking
