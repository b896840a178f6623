#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "marking/config_fetch.h"
#include "marking/config_signature.h"
#include "marking/json.h"
#include "marking_machine_fixture.h"
#include "support/local_http_server.h"

using namespace marking;
using os::T;
using os::Text;
using testsupport::LocalHttpServer;
using testsupport::WriteFileBytes;

namespace {

const SignatureSecrets kTestSecrets{u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", u"0123456789abcdefghi"};

const char16_t kNoConfig[] =
    u"Sentravale: Error - The configuration file is not available.\rSentravale will not work properly. "
    u"Please contact directly your administrator";

// A configuration with the given version, signed with the given secrets.
std::string SignedConfig(const std::string& version, const SignatureSecrets& secrets = kTestSecrets) {
  auto doc = ParseString(T(R"({"version_control":{"date":"2024-01-01","time":"12:00","versionNumber":")" + version +
                           R"(","signature":""},"x_header_config":{"xMarkingName":"X-Mark","xReleaseCodeDelimiter":";"}})"));
  auto sig = ComputeConfigSignature(*doc, secrets);
  doc->Get(u"version_control")->Put(u"signature", JsonNode::String(*sig));
  return os::TextToBytes(doc->AsJSon());
}

std::string VersionOf(const JsonNode& doc) {
  const JsonNode* vc = doc.Get(u"version_control");
  const JsonNode* v = vc ? vc->Get(u"versionNumber") : nullptr;
  return v ? os::TextToUtf8(v->StringValue()) : "";
}

class Fetch : public markingtest::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    registry.SetString(os::Hive::LocalMachine, kSentravaleKey, u"SignaturePrefix", kTestSecrets.prefix);
    registry.SetString(os::Hive::LocalMachine, kSentravaleKey, u"SignatureSuffix", kTestSecrets.suffix);
    os::CreateDirectories(AppData());
    server.Serve("/good-a", SignedConfig("A"));
    server.Serve("/good-b", SignedConfig("B"));
    server.Serve("/corrupt", "{\"version_control\": {\"signature\": ");
    std::string tampered = SignedConfig("A");
    tampered.replace(tampered.find("X-Mark"), 6, "X-Mork");
    server.Serve("/tampered", tampered);
    std::string lower = SignedConfig("A");
    size_t sig = lower.find("\"signature\":\"") + 13;
    for (size_t i = sig; i < sig + 40; ++i) lower[i] = static_cast<char>(std::tolower(lower[i]));
    server.Serve("/lower-case", lower);
    server.Redirect("/to-ftp", "ftp://127.0.0.1:" + std::to_string(server.port()) + "/good-a");
    server.Redirect("/to-good", "/good-b");
    server.Route("/forbidden", {403, SignedConfig("A"), {}, true});
    server.Route("/oversize", {200, SignedConfig("A") + std::string((16u << 20), ' '), {}, true});
  }

  // "/path" is an address on the test server, "file:NAME" a file NAME in the temporary
  // folder, anything else is used as it is.
  Text Source(const std::string& s) {
    if (!s.empty() && s[0] == '/') return T(server.Url(s));
    if (s.rfind("file:", 0) == 0) return os::TextFromPath(dir / s.substr(5));
    return T(s);
  }
  void SetPlaces(const Text& primary, const Text& alternate) {
    registry.SetString(os::Hive::LocalMachine, u"software\\sentravale", u"ConfigFile", primary);
    registry.SetString(os::Hive::LocalMachine, u"SOFTWARE\\Sentravale\\", u"AlternateConfigFile", alternate);
  }
  Text Local() { return AppDataText("Sentravale.json"); }

  LocalHttpServer server;
};

}  // namespace

TEST_F(Fetch, ReadConfigLocation) {
  EXPECT_EQ(ReadConfigLocation(1), u"");  // no value yet
  SetPlaces(u"http://a/c.json", u"/srv/c.json");
  EXPECT_EQ(ReadConfigLocation(1), u"http://a/c.json");
  EXPECT_EQ(ReadConfigLocation(2), u"/srv/c.json");
  EXPECT_EQ(ReadConfigLocation(0), u"");
  EXPECT_EQ(ReadConfigLocation(3), u"");
}

TEST_F(Fetch, Scenarios) {
  struct Scenario {
    const char* name;
    std::string primary, alternate;
    const char* localBefore;  // version of the local copy before, "" none
    bool result;
    std::vector<std::string> log;  // {1} and {2} stand for the places as shown
    const char* localAfter;        // version of the local copy after, "" none
    int alternateHits;             // requests for "/good-b"
  };
  const Scenario scenarios[] = {
      {"primary good", "/good-a", "/good-b", "", true, {}, "A", 0},
      {"primary good replaces an older copy", "/good-a", "/good-b", "B", true, {}, "A", 0},
      {"primary down, alternate good", "/missing", "/good-b", "A", true,
       {"WARNING - PRIMARY CONFIG FILE NOT REACHABLE - {1}"}, "B", 1},
      {"both empty, good local copy", "", "", "A", true,
       {"WARNING - PRIMARY CONFIG FILE NOT REACHABLE - ", "WARNING - SECONDARY CONFIG FILE NOT REACHABLE - "}, "A", 0},
      {"both down, no local copy", "http://127.0.0.1:1/Sentravale.json", "", "", false,
       {"WARNING - PRIMARY CONFIG FILE NOT REACHABLE - {1}", "WARNING - SECONDARY CONFIG FILE NOT REACHABLE - ",
        "ERROR - NO CONFIGURATION FILE AVAILABLE"},
       "", 0},
      {"corrupt, then alternate", "/corrupt", "/good-b", "", true,
       {"WARNING - PRIMARY CONFIG FILE CORRUPT - {1}"}, "B", 1},
      {"bad signature keeps the local copy", "/tampered", "", "B", true,
       {"WARNING - PRIMARY CONFIG FILE INTEGRITY CORRUPT - {1}", "WARNING - SECONDARY CONFIG FILE NOT REACHABLE - "},
       "B", 0},
      {"lower-case signature", "/good-b", "/lower-case", "", true, {}, "B", 1},
      {"lower-case signature fails", "", "/lower-case", "", false,
       {"WARNING - PRIMARY CONFIG FILE NOT REACHABLE - ", "WARNING - SECONDARY CONFIG FILE INTEGRITY CORRUPT - {2}",
        "ERROR - NO CONFIGURATION FILE AVAILABLE"},
       "", 0},
      {"redirect to another scheme", "/to-ftp", "/to-good", "", true,
       {"WARNING - PRIMARY CONFIG FILE NOT REACHABLE - {1}"}, "B", 1},
      {"non-2xx status", "/forbidden", "", "", false,
       {"WARNING - PRIMARY CONFIG FILE NOT REACHABLE - {1}", "WARNING - SECONDARY CONFIG FILE NOT REACHABLE - ",
        "ERROR - NO CONFIGURATION FILE AVAILABLE"},
       "", 0},
      {"oversize body", "/oversize", "/good-b", "", true,
       {"WARNING - PRIMARY CONFIG FILE NOT REACHABLE - {1}"}, "B", 1},
      {"file source", "file:primary.json", "/good-b", "", true, {}, "A", 0},
      {"missing file source", "file:none.json", "/good-b", "", true,
       {"WARNING - PRIMARY CONFIG FILE NOT REACHABLE - {1}"}, "B", 1},
      {"corrupt local copy", "", "/corrupt", "corrupt", false,
       {"WARNING - PRIMARY CONFIG FILE NOT REACHABLE - ", "WARNING - SECONDARY CONFIG FILE CORRUPT - {2}",
        "ERROR - NO CONFIGURATION FILE AVAILABLE"},
       "corrupt", 0},
  };
  WriteFileBytes(dir / "primary.json", SignedConfig("A"));
  for (const auto& sc : scenarios) {
    SCOPED_TRACE(sc.name);
    std::filesystem::remove(AppData() / "Sentravale.log");
    std::filesystem::remove(AppData() / "Sentravale.json");
    const std::string before(sc.localBefore);
    if (before == "corrupt")
      WriteFileBytes(AppData() / "Sentravale.json", "{corrupt");
    else if (!before.empty())
      WriteFileBytes(AppData() / "Sentravale.json", SignedConfig(before));
    const Text primary = Source(sc.primary), alternate = Source(sc.alternate);
    SetPlaces(primary, alternate);
    const int hitsBefore = server.Hits("/good-b");
    const int beepsBefore = ui.beeps;
    if (!sc.result)
      ui.ExpectMessage(kNoConfig, ui::MsgKind::Error, ui::MsgButtons::Abort, ui::MsgButton::Abort);

    JsonNode doc;
    EXPECT_EQ(FetchConfiguration(Local(), &doc), sc.result);

    std::vector<std::string> want;
    for (std::string line : sc.log) {
      for (auto [tag, src] : {std::pair{"{1}", primary}, std::pair{"{2}", alternate}}) {
        size_t at = line.find(tag);
        if (at != std::string::npos) line.replace(at, 3, os::TextToUtf8(src));
      }
      want.push_back(line);
    }
    EXPECT_EQ(LogTexts(), want);
    EXPECT_EQ(server.Hits("/good-b") - hitsBefore, sc.alternateHits);
    EXPECT_EQ(ui.beeps - beepsBefore, sc.result ? 0 : 1);
    EXPECT_EQ(ui.Pending(), 0u);
    const std::string after(sc.localAfter);
    auto localBytes = os::TryReadWholeFile(AppData() / "Sentravale.json");
    if (after.empty()) {
      EXPECT_FALSE(localBytes.has_value());
    } else if (after == "corrupt") {
      EXPECT_EQ(localBytes, "{corrupt");
    } else {
      EXPECT_EQ(localBytes, SignedConfig(after));
    }
    if (sc.result) {
      EXPECT_EQ(VersionOf(doc), after);  // the document handed back is the local copy
      EXPECT_EQ(doc, *ParseBytes(*localBytes));
    }
    // No download file stays behind.
    for (const auto& e : std::filesystem::directory_iterator(AppData()))
      EXPECT_EQ(e.path().filename().string().find("jsonnew"), std::string::npos) << e.path();
  }
  EXPECT_NE(ui.TranscriptText().find("Beep 600 Hz 600 ms"), std::string::npos);
}

TEST_F(Fetch, ErrorLineBeepAndAbortBoxComeInThatOrder) {
  SetPlaces(u"", u"");
  ui.ExpectMessage(kNoConfig, ui::MsgKind::Error, ui::MsgButtons::Abort, ui::MsgButton::Abort)
      .WhileOpen([&](const ui::Prompt&) {
        EXPECT_EQ(LogTexts().back(), "ERROR - NO CONFIGURATION FILE AVAILABLE");
        EXPECT_EQ(ui.beeps, 1);
      });
  EXPECT_FALSE(FetchConfiguration(Local()));
  EXPECT_EQ(LogLines().back(), "13.12.2026 14:30:05 - ERROR - NO CONFIGURATION FILE AVAILABLE");
  // Each warning was also a tip, numbered in order, newest first.
  EXPECT_EQ(balloon->MemoText(),
            u"3) ERROR - NO CONFIGURATION FILE AVAILABLE\r\n2) WARNING - SECONDARY CONFIG FILE NOT REACHABLE - \r\n"
            u"1) WARNING - PRIMARY CONFIG FILE NOT REACHABLE - ");
}

TEST_F(Fetch, HttpPrefixInAnyCaseTakesTheHttpBranch) {
  const std::string url = server.Url("/good-a");
  SetPlaces(T("HtTp" + url.substr(4)), u"");
  EXPECT_TRUE(FetchConfiguration(Local()));
  EXPECT_EQ(server.Hits("/good-a"), 1);

  // A source starting with "http" that names an existing file is still an address.
  struct Cwd {
    std::filesystem::path old = std::filesystem::current_path();
    ~Cwd() { std::filesystem::current_path(old); }
  } cwd;
  std::filesystem::current_path(dir.path());
  WriteFileBytes(dir / "https-config.json", SignedConfig("B"));
  WriteFileBytes(dir / "httpconfig.json", SignedConfig("B"));
  SetPlaces(u"https-config.json", u"httpconfig.json");
  EXPECT_TRUE(FetchConfiguration(Local()));  // the earlier copy serves
  EXPECT_EQ(LogTexts().back(), "WARNING - SECONDARY CONFIG FILE NOT REACHABLE - httpconfig.json");
  EXPECT_EQ(os::TryReadWholeFile(AppData() / "Sentravale.json"), SignedConfig("A"));
}

TEST_F(Fetch, CredentialsAreMaskedInLogAndTip) {
  SetPlaces(u"http://ann:s3cret@127.0.0.1:1/Sentravale.json", T(server.Url("/good-a")));
  EXPECT_TRUE(FetchConfiguration(Local()));
  EXPECT_EQ(LogTexts(), std::vector<std::string>{
                            "WARNING - PRIMARY CONFIG FILE NOT REACHABLE - http://***@127.0.0.1:1/Sentravale.json"});
  EXPECT_EQ(ui.tip.memo, u"1) WARNING - PRIMARY CONFIG FILE NOT REACHABLE - http://***@127.0.0.1:1/Sentravale.json");
  EXPECT_EQ(os::TryReadWholeFile(AppData() / "Sentravale.log")->find("s3cret"), std::string::npos);
}

TEST_F(Fetch, StaleDownloadFilesAreRemoved) {
  const auto base = AppData() / "Sentravale.jsonnew";
  auto own = os::PerProcessPath(base);
  const auto dead = AppData() / "Sentravale.jsonnew.2147480001";
  const auto living = AppData() / "Sentravale.jsonnew.1";  // a process that still runs
  for (const auto& p : {base, own, dead, living}) WriteFileBytes(p, "stale");
  SetPlaces(T(server.Url("/missing")), u"");
  ui.ExpectMessage(kNoConfig, ui::MsgKind::Error, ui::MsgButtons::Abort, ui::MsgButton::Abort);
  EXPECT_FALSE(FetchConfiguration(Local()));
  EXPECT_FALSE(os::FileExists(base));
  EXPECT_FALSE(os::FileExists(own));
  EXPECT_FALSE(os::FileExists(dead));
  EXPECT_TRUE(os::FileExists(living));
}

TEST_F(Fetch, AFailedCopyCountsAsNotReachable) {
  WriteFileBytes(dir / "primary.json", SignedConfig("B"));
  WriteFileBytes(AppData() / "Sentravale.json", SignedConfig("A"));
  // The download file's place is taken by a folder, so the copy cannot be made.
  std::filesystem::create_directory(os::PerProcessPath(AppData() / "Sentravale.jsonnew"));
  SetPlaces(os::TextFromPath(dir / "primary.json"), u"");
  EXPECT_TRUE(FetchConfiguration(Local()));
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                            "WARNING - PRIMARY CONFIG FILE NOT REACHABLE - " + (dir / "primary.json").string(),
                            "WARNING - SECONDARY CONFIG FILE NOT REACHABLE - "}));
  EXPECT_EQ(os::TryReadWholeFile(AppData() / "Sentravale.json"), SignedConfig("A"));
}

TEST_F(Fetch, SignatureSecretsFromTheMachineOrBuiltIn) {
  ASSERT_TRUE(ReadSignatureSecrets().has_value());
  EXPECT_EQ(ReadSignatureSecrets()->prefix, kTestSecrets.prefix);
  EXPECT_EQ(ReadSignatureSecrets()->suffix, kTestSecrets.suffix);
  // The known answer for the test constants.
  auto doc = ParseBytes(SignedConfig("1"));
  EXPECT_EQ(doc->Get(u"version_control")->Get(u"signature")->StringValue(), u"50CF3EBBB78743807AC6AB26E87E2EC4FA0B25E7");

  // Neither value set: the built-in ones.
  registry.Data(os::Hive::LocalMachine) = {};
  ASSERT_TRUE(ReadSignatureSecrets().has_value());
  EXPECT_EQ(ReadSignatureSecrets()->prefix, DefaultSignatureSecrets().prefix);
  EXPECT_EQ(ReadSignatureSecrets()->suffix, DefaultSignatureSecrets().suffix);

  server.Serve("/default-signed", SignedConfig("D", DefaultSignatureSecrets()));
  SetPlaces(T(server.Url("/default-signed")), u"");
  JsonNode got;
  EXPECT_TRUE(FetchConfiguration(Local(), &got));
  EXPECT_EQ(VersionOf(got), "D");
}

// Signature settings that are set but are no valid pair never fall back to the built-in
// ones: the error is logged (without the values), nothing is fetched and nothing is loaded,
// not even a good local copy.
TEST_F(Fetch, InvalidSignatureSettingsLoadNothing) {
  struct Case {
    const char* name;
    std::optional<Text> prefix, suffix;
  } cases[] = {
      {"27 letters", u"ABCDEFGHIJKLMNOPQRSTUVWXYZA", kTestSecrets.suffix},
      {"a digit in the prefix", u"ABCDEFGHIJKLMNOPQRSTUVWXY1", kTestSecrets.suffix},
      {"short suffix", kTestSecrets.prefix, u"short"},
      {"prefix only", kTestSecrets.prefix, std::nullopt},
      {"suffix only", std::nullopt, kTestSecrets.suffix},
  };
  // A copy signed with the built-in secrets, served and already local.
  server.Serve("/default-signed", SignedConfig("D", DefaultSignatureSecrets()));
  SetPlaces(T(server.Url("/default-signed")), u"");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(AppData() / "Sentravale.log");
    WriteFileBytes(AppData() / "Sentravale.json", SignedConfig("D", DefaultSignatureSecrets()));
    registry.Data(os::Hive::LocalMachine) = {};
    SetPlaces(T(server.Url("/default-signed")), u"");
    if (c.prefix) registry.SetString(os::Hive::LocalMachine, kSentravaleKey, u"SignaturePrefix", *c.prefix);
    if (c.suffix) registry.SetString(os::Hive::LocalMachine, kSentravaleKey, u"SignatureSuffix", *c.suffix);
    EXPECT_FALSE(ReadSignatureSecrets().has_value());

    const int hits = server.Hits("/default-signed");
    ui.ExpectMessage(kNoConfig, ui::MsgKind::Error, ui::MsgButtons::Abort, ui::MsgButton::Abort);
    JsonNode got;
    EXPECT_FALSE(FetchConfiguration(Local(), &got));
    EXPECT_EQ(ui.Pending(), 0u);
    EXPECT_EQ(server.Hits("/default-signed"), hits);
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                              "ERROR - THE SIGNATURE PREFIX OR SUFFIX OF THIS MACHINE IS INVALID - NO CONFIGURATION IS LOADED",
                              "ERROR - NO CONFIGURATION FILE AVAILABLE"}));
  }
}

TEST_F(Fetch, IsConfigParsableAndDownloadFile) {
  WriteFileBytes(dir / "ok.json", "{\"admin_mode\": true}");
  WriteFileBytes(dir / "bad.json", "{\"admin_mode\": tru}");
  WriteFileBytes(dir / "bom.json", "\xEF\xBB\xBF{}");
  EXPECT_TRUE(IsConfigParsable(os::TextFromPath(dir / "ok.json")));
  EXPECT_FALSE(IsConfigParsable(os::TextFromPath(dir / "bad.json")));
  EXPECT_FALSE(IsConfigParsable(os::TextFromPath(dir / "bom.json")));
  EXPECT_FALSE(IsConfigParsable(os::TextFromPath(dir / "none.json")));

  const Text target = os::TextFromPath(dir / "dl");
  EXPECT_TRUE(DownloadFile(T(server.Url("/good-a")), target));
  EXPECT_EQ(os::TryReadWholeFile(dir / "dl"), SignedConfig("A"));
  EXPECT_FALSE(DownloadFile(T(server.Url("/forbidden")), target));
  EXPECT_FALSE(os::FileExists(dir / "dl"));
}

// The local copy is rewritten only when the fetched bytes differ: an unchanged
// configuration leaves the file as it is (nothing written, nothing flushed); a changed one
// replaces it, keeping its mode, through a link to it.
TEST_F(Fetch, LocalCopyIsReplacedOnlyWhenItChanges) {
  auto identity = [](const os::fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return std::make_pair(st.st_ino, st.st_mode & 07777);
  };
  std::filesystem::create_directories(dir / "real");
  WriteFileBytes(dir / "real" / "Sentravale.json", SignedConfig("A"));
  ::chmod((dir / "real" / "Sentravale.json").c_str(), 0640);
  std::filesystem::create_symlink(dir / "real" / "Sentravale.json", AppData() / "Sentravale.json");
  const auto before = identity(dir / "real" / "Sentravale.json");

  for (const std::string& source : {std::string("/good-a"), std::string("file:primary.json")}) {
    SCOPED_TRACE(source);
    WriteFileBytes(dir / "primary.json", SignedConfig("A"));
    SetPlaces(Source(source), u"");
    JsonNode doc;
    EXPECT_TRUE(FetchConfiguration(Local(), &doc));
    EXPECT_EQ(VersionOf(doc), "A");
    EXPECT_EQ(identity(dir / "real" / "Sentravale.json"), before);  // the very same file
  }
  SetPlaces(Source("/good-b"), u"");
  JsonNode doc;
  EXPECT_TRUE(FetchConfiguration(Local(), &doc));
  EXPECT_EQ(VersionOf(doc), "B");
  EXPECT_TRUE(std::filesystem::is_symlink(AppData() / "Sentravale.json"));
  EXPECT_EQ(os::TryReadWholeFile(dir / "real" / "Sentravale.json"), SignedConfig("B"));
  EXPECT_NE(identity(dir / "real" / "Sentravale.json").first, before.first);
  EXPECT_EQ(identity(dir / "real" / "Sentravale.json").second, 0640u);
  // No download file stays behind.
  for (auto& e : std::filesystem::directory_iterator(AppData()))
    EXPECT_EQ(e.path().filename().string().find("Sentravale.jsonnew"), std::string::npos) << e.path();
}

// A FIFO or device as the configuration place, or as the local copy, fails at once: the
// place counts as not reachable and the local copy as missing.
TEST_F(Fetch, FifoOrDeviceInPlaceOfAConfigurationFileFailsAtOnce) {
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((AppData() / "Sentravale.json").c_str(), 0600), 0);
  SetPlaces(os::TextFromPath(dir / "fifo.json"), u"/dev/zero");
  ui.ExpectMessage(kNoConfig, ui::MsgKind::Error, ui::MsgButtons::Abort, ui::MsgButton::Abort);
  ::alarm(30);  // a read that blocks or runs on fails the test instead of hanging it
  EXPECT_FALSE(FetchConfiguration(Local()));
  ::alarm(0);
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                            "WARNING - PRIMARY CONFIG FILE NOT REACHABLE - " + (dir / "fifo.json").string(),
                            "WARNING - SECONDARY CONFIG FILE NOT REACHABLE - /dev/zero",
                            "ERROR - NO CONFIGURATION FILE AVAILABLE"}));
}

// Loading the same file again gives the same answer as the first load: the document is
// verified again with the machine's secrets of the moment, and what one caller does with its
// document does not reach the next.
TEST_F(Fetch, ASecondLoadOfTheSameBytesIsCheckedWithTheSecretsOfTheMoment) {
  WriteFileBytes(dir / "primary.json", SignedConfig("A"));
  SetPlaces(Source("file:primary.json"), u"");
  JsonNode first;
  ASSERT_TRUE(FetchConfiguration(Local(), &first));
  first.Get(u"version_control")->Put(u"versionNumber", JsonNode::String(u"changed by the caller"));
  JsonNode again;
  ASSERT_TRUE(FetchConfiguration(Local(), &again));
  EXPECT_EQ(VersionOf(again), "A");

  // Other (valid) secrets: neither the place nor the local copy, the same bytes, verifies.
  registry.SetString(os::Hive::LocalMachine, kSentravaleKey, u"SignaturePrefix", u"ZYXWVUTSRQPONMLKJIHGFEDCBA");
  const size_t logged = LogTexts().size();
  ui.ExpectMessage(kNoConfig, ui::MsgKind::Error, ui::MsgButtons::Abort, ui::MsgButton::Abort);
  JsonNode refused;
  EXPECT_FALSE(FetchConfiguration(Local(), &refused));
  const auto log = LogTexts();
  EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(logged), log.end()), (std::vector<std::string>{
                            "WARNING - PRIMARY CONFIG FILE INTEGRITY CORRUPT - " + (dir / "primary.json").string(),
                            "WARNING - SECONDARY CONFIG FILE NOT REACHABLE - ", "ERROR - NO CONFIGURATION FILE AVAILABLE"}));

  // Back to the secrets it was signed with.
  registry.SetString(os::Hive::LocalMachine, kSentravaleKey, u"SignaturePrefix", kTestSecrets.prefix);
  JsonNode back;
  EXPECT_TRUE(FetchConfiguration(Local(), &back));
  EXPECT_EQ(VersionOf(back), "A");
}
