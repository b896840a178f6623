#include "marking/config_fetch.h"

#include "marking/log.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace marking {

namespace {

using platform::Hive;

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
  auto& ui = platform::Machine().Ui();
  ui.BeepTone(600, 600);
  ui.MessageDlg(kNoConfigurationMessage, platform::MsgKind::Error, platform::MsgButtons::Abort);
  return false;
}

// Download files left by this process or by processes that have ended (the name without a
// process id is the one older versions used).
void RemoveStaleDownloads(const platform::fs::path& download) {
  platform::DeleteFile(download);
  platform::DeleteFile(platform::PerProcessPath(download));
  const std::string stem = download.filename().string() + ".";
  for (const auto& p : platform::ListFilesWithSuffix(download.parent_path(), "")) {
    std::string name = p.filename().string();
    if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
    std::string pid = name.substr(stem.size());
    if (pid.size() > 18 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (!platform::ProcessAlive(std::stoll(pid))) platform::DeleteFile(p);
  }
}

// The file's document when it parses (strict); the file is read once.
std::optional<JsonNode> ParseConfigFile(const platform::fs::path& file) {
  auto bytes = platform::ReadWholeFile(file, 64u << 20);
  if (!bytes) return std::nullopt;
  return ParseBytes(*bytes, JsonParseMode::Strict);
}

}  // namespace

Text ReadConfigLocation(int kind) {
  const char16_t* name = kind == 1 ? u"ConfigFile" : kind == 2 ? u"AlternateConfigFile" : nullptr;
  if (!name) return Text();
  return platform::Machine().Reg().ReadString(Hive::LocalMachine, kSentravaleKey, name).value_or(Text());
}

bool DownloadFile(const Text& url, const Text& fileName) {
  return platform::Machine().Http().GetToFile(platform::TextToUtf8(url), platform::PathFromText(fileName));
}

bool IsConfigParsable(const Text& fileName) {
  return ParseConfigFile(platform::PathFromText(fileName)).has_value();
}

std::optional<SignatureSecrets> ReadSignatureSecrets() {
  auto& reg = platform::Machine().Reg();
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
  return platform::Utf8ToText(platform::MaskUrlCredentials(platform::TextToUtf8(source)));
}

bool FetchConfiguration(const Text& localPath, JsonNode* document) {
  const platform::fs::path local = platform::PathFromText(localPath);
  platform::fs::path legacyDownload = local;
  legacyDownload += "new";
  const platform::fs::path download = platform::PerProcessPath(legacyDownload);
  RemoveStaleDownloads(legacyDownload);

  const std::optional<SignatureSecrets> machineSecrets = ReadSignatureSecrets();
  if (!machineSecrets) {
    LogAndNotify(kInvalidSecretsMessage);
    return ReportNoConfiguration();
  }
  const SignatureSecrets& secrets = *machineSecrets;
  std::optional<JsonNode> fetched;
  for (int place = 1; place <= 2 && !fetched; ++place) {
    const Text source = ReadConfigLocation(place);
    const Text shown = ShownConfigSource(source);
    const Text which = place == 1 ? u"PRIMARY" : u"SECONDARY";
    bool got = false;
    if (source.size() >= 4 && platform::UpperCase(source.substr(0, 4)) == u"HTTP") {
      got = DownloadFile(source, platform::TextFromPath(download));
    } else if (!source.empty() && platform::FileExists(platform::PathFromText(source))) {
      got = platform::CopyFile(platform::PathFromText(source), download);
    }
    if (!got) {
      LogAndNotify(u"WARNING - " + which + u" CONFIG FILE NOT REACHABLE - " + shown);
      continue;
    }
    std::optional<JsonNode> doc = ParseConfigFile(download);
    if (!doc) {
      platform::DeleteFile(download);
      LogAndNotify(u"WARNING - " + which + u" CONFIG FILE CORRUPT - " + shown);
      continue;
    }
    if (!VerifyConfigSignature(*doc, secrets)) {
      platform::DeleteFile(download);
      LogAndNotify(u"WARNING - " + which + u" CONFIG FILE INTEGRITY CORRUPT - " + shown);
      continue;
    }
    fetched = std::move(doc);
  }

  std::optional<JsonNode> verified;
  if (fetched && platform::MoveFile(download, local)) {
    verified = std::move(fetched);  // the checked document is now the local copy
  } else {
    platform::DeleteFile(download);
    std::optional<JsonNode> doc = ParseConfigFile(local);
    if (doc && VerifyConfigSignature(*doc, secrets)) verified = std::move(doc);
  }

  if (!verified) return ReportNoConfiguration();
  if (document) *document = std::move(*verified);
  return true;
}

}  // namespace marking
