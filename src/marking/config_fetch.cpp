#include "marking/config_fetch.h"

#include <mutex>

#include "marking/log.h"
#include "os/files.h"
#include "os/machine.h"
#include "ui/user_interface.h"

namespace marking {

namespace {

using os::Hive;

const char16_t kNoConfigurationMessage[] =
    u"Sentravale: Error - The configuration file is not available.\r"
    u"Sentravale will not work properly. Please contact directly your administrator";

// The signature settings of the machine are set but are no valid pair (their values are
// never shown).
const char16_t kInvalidSecretsMessage[] =
    u"ERROR - THE SIGNATURE PREFIX OR SUFFIX OF THIS MACHINE IS INVALID - NO CONFIGURATION IS LOADED";

// The error line, a 600 Hz beep of 600 ms and the [Abort] box; answers false.
bool ReportNoConfiguration() {
  LogAndNotify(u"ERROR - NO CONFIGURATION FILE AVAILABLE");
  auto& ui = ui::Ui();
  ui.BeepTone(600, 600);
  ui.MessageDlg(kNoConfigurationMessage, ui::MsgKind::Error, ui::MsgButtons::Abort);
  return false;
}

// Download files left by this process or by processes that have ended (the name without a
// process id is the one older versions used).
void RemoveStaleDownloads(const os::fs::path& download) {
  os::DeleteFile(download);
  os::DeleteFile(os::PerProcessPath(download));
  const std::string stem = download.filename().string() + ".";
  for (const auto& p : os::ListFilesWithSuffix(download.parent_path(), "")) {
    std::string name = p.filename().string();
    if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
    std::string pid = name.substr(stem.size());
    if (pid.size() > 18 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (!os::ProcessAlive(std::stoll(pid))) os::DeleteFile(p);
  }
}

constexpr uint64_t kMaxConfigBytes = uint64_t{64} << 20;

// The file's document when it parses (strict).
std::optional<JsonNode> ParseConfigFile(const os::fs::path& file) {
  auto bytes = os::TryReadWholeFile(file, kMaxConfigBytes);
  if (!bytes) return std::nullopt;
  return ParseBytes(*bytes, JsonParseMode::Strict);
}

// What a configuration file's bytes are: not a document, a document whose signature does not
// verify with the machine's secrets, or a verified document.
enum class Checked { Corrupt, Unsigned, Verified };

// The last document that parsed and verified, with the bytes it was read from and the
// secrets it was checked with. Loading the same bytes again (a reload, or another add-in
// connection in this process) takes a copy of it instead of parsing and checking again: the
// answer is the same, since it depends on nothing else.
struct VerifiedDocument {
  std::mutex lock;
  std::string bytes;
  SignatureSecrets secrets;
  std::optional<JsonNode> document;
};

VerifiedDocument& LastVerified() {
  static VerifiedDocument last;
  return last;
}

Checked CheckConfigBytes(const std::string& bytes, const SignatureSecrets& secrets, std::optional<JsonNode>* out) {
  VerifiedDocument& last = LastVerified();
  {
    std::lock_guard<std::mutex> hold(last.lock);
    if (last.document && last.bytes == bytes && last.secrets.prefix == secrets.prefix &&
        last.secrets.suffix == secrets.suffix) {
      *out = *last.document;
      return Checked::Verified;
    }
  }
  std::optional<JsonNode> doc = ParseBytes(bytes, JsonParseMode::Strict);
  if (!doc) return Checked::Corrupt;
  if (!VerifyConfigSignature(*doc, secrets)) return Checked::Unsigned;
  {
    std::lock_guard<std::mutex> hold(last.lock);
    last.bytes = bytes;
    last.secrets = secrets;
    last.document = *doc;
  }
  *out = std::move(doc);
  return Checked::Verified;
}

// A copy of a configuration file in a work file of this process (not flushed to disk: only
// the local copy it may become is). False when the source cannot be read (a FIFO or device
// fails at once) or the copy cannot be written.
bool CopyToWorkFile(const os::fs::path& source, const os::fs::path& work) {
  auto bytes = os::TryReadWholeFile(source, kMaxConfigBytes);
  if (!bytes) return false;
  try {
    os::WriteWorkFile(work, *bytes);
    return true;
  } catch (const std::exception&) {
    os::DeleteFile(work);
    return false;
  }
}

// Makes the checked download the local copy: flushed to disk and renamed in place, once.
// When the local copy already holds the same bytes, it stays as it is (nothing is written)
// and the download is removed.
bool PutInPlace(const os::fs::path& download, const std::string& fresh, const os::fs::path& local) {
  const auto current = os::TryReadWholeFile(local, kMaxConfigBytes);
  if (current && *current == fresh) {
    os::DeleteFile(download);
    return true;
  }
  return os::MoveFile(download, local);
}

}  // namespace

Text ReadConfigLocation(int kind) {
  const char16_t* name = kind == 1 ? u"ConfigFile" : kind == 2 ? u"AlternateConfigFile" : nullptr;
  if (!name) return Text();
  return os::Machine().Reg().ReadString(Hive::LocalMachine, kSentravaleKey, name).value_or(Text());
}

bool DownloadFile(const Text& url, const Text& fileName) {
  return os::Machine().Http().GetToFile(os::TextToUtf8(url), os::PathFromText(fileName));
}

bool IsConfigParsable(const Text& fileName) {
  return ParseConfigFile(os::PathFromText(fileName)).has_value();
}

std::optional<SignatureSecrets> ReadSignatureSecrets() {
  auto& reg = os::Machine().Reg();
  auto prefix = reg.ReadString(Hive::LocalMachine, kSentravaleKey, u"SignaturePrefix");
  auto suffix = reg.ReadString(Hive::LocalMachine, kSentravaleKey, u"SignatureSuffix");
  if (!prefix && !suffix) return DefaultSignatureSecrets();
  // Set, but not a valid pair: never fall back to the built-in ones.
  if (!prefix || !suffix) return std::nullopt;
  SignatureSecrets s{*prefix, *suffix};
  if (!ValidSignatureSecrets(s)) return std::nullopt;
  return s;
}

Text ShownConfigSource(const Text& source) {
  return os::Utf8ToText(os::MaskUrlCredentials(os::TextToUtf8(source)));
}

bool FetchConfiguration(const Text& localPath, JsonNode* document) {
  const os::fs::path local = os::PathFromText(localPath);
  os::fs::path legacyDownload = local;
  legacyDownload += "new";
  const os::fs::path download = os::PerProcessPath(legacyDownload);
  RemoveStaleDownloads(legacyDownload);

  const std::optional<SignatureSecrets> machineSecrets = ReadSignatureSecrets();
  if (!machineSecrets) {
    LogAndNotify(kInvalidSecretsMessage);
    return ReportNoConfiguration();
  }
  const SignatureSecrets& secrets = *machineSecrets;
  std::optional<JsonNode> fetched;
  std::string fetchedBytes;  // the bytes the fetched document was read from
  for (int place = 1; place <= 2 && !fetched; ++place) {
    const Text source = ReadConfigLocation(place);
    const Text shown = ShownConfigSource(source);
    const Text which = place == 1 ? u"PRIMARY" : u"SECONDARY";
    bool got = false;
    if (source.size() >= 4 && os::UpperCase(source.substr(0, 4)) == u"HTTP") {
      got = DownloadFile(source, os::TextFromPath(download));
    } else if (!source.empty() && os::FileExists(os::PathFromText(source))) {
      got = CopyToWorkFile(os::PathFromText(source), download);
    }
    if (!got) {
      LogAndNotify(u"WARNING - " + which + u" CONFIG FILE NOT REACHABLE - " + shown);
      continue;
    }
    std::optional<JsonNode> doc;
    auto bytes = os::TryReadWholeFile(download, kMaxConfigBytes);
    const Checked checked = bytes ? CheckConfigBytes(*bytes, secrets, &doc) : Checked::Corrupt;
    if (checked == Checked::Corrupt) {
      os::DeleteFile(download);
      LogAndNotify(u"WARNING - " + which + u" CONFIG FILE CORRUPT - " + shown);
      continue;
    }
    if (checked == Checked::Unsigned) {
      os::DeleteFile(download);
      LogAndNotify(u"WARNING - " + which + u" CONFIG FILE INTEGRITY CORRUPT - " + shown);
      continue;
    }
    fetchedBytes = std::move(*bytes);
    fetched = std::move(doc);
  }

  std::optional<JsonNode> verified;
  if (fetched && PutInPlace(download, fetchedBytes, local)) {
    verified = std::move(fetched);  // the checked document is now the local copy
  } else {
    os::DeleteFile(download);
    std::optional<JsonNode> doc;
    const auto bytes = os::TryReadWholeFile(local, kMaxConfigBytes);
    if (bytes && CheckConfigBytes(*bytes, secrets, &doc) == Checked::Verified) verified = std::move(doc);
  }

  if (!verified) return ReportNoConfiguration();
  if (document) *document = std::move(*verified);
  return true;
}

}  // namespace marking
