#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/platform_error.h"
#include "os/registry.h"
#include "support/test_support.h"

using namespace os;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

const Text kKey = u"\\SOFTWARE\\SENTRAVALE";

// The same behaviour is asked of both implementations.
void ExpectHiveBehaviour(Registry& r) {
  // Keys and names ignoring case and outer backslashes.
  EXPECT_TRUE(r.KeyExists(Hive::LocalMachine, u"software\\sentravale"));
  EXPECT_TRUE(r.KeyExists(Hive::LocalMachine, u"SOFTWARE\\Sentravale\\"));
  EXPECT_FALSE(r.KeyExists(Hive::CurrentUser, kKey));  // the other hive
  EXPECT_FALSE(r.KeyExists(Hive::LocalMachine, u"\\SOFTWARE"));  // no parent keys implied
  EXPECT_EQ(r.ReadString(Hive::LocalMachine, kKey, u"configfile"), T("http://h/\u00e9.json"));
  EXPECT_EQ(r.ReadString(Hive::LocalMachine, kKey, u"Missing"), std::nullopt);
  EXPECT_EQ(r.ReadString(Hive::LocalMachine, u"\\NO\\KEY", u"ConfigFile"), std::nullopt);
  EXPECT_EQ(r.ReadString(Hive::LocalMachine, kKey, u"Count"), std::nullopt);  // a DWORD is no string
  EXPECT_EQ(r.ReadDword(Hive::LocalMachine, kKey, u"COUNT"), 4294967295u);
  EXPECT_EQ(r.ReadDword(Hive::LocalMachine, kKey, u"ConfigFile"), std::nullopt);

  // Writing: existing keys only, in any case; a new value keeps the key's other values.
  const Text mail = u"Software\\Microsoft\\Office\\16.0\\Outlook\\Options\\Mail";
  EXPECT_FALSE(r.WriteDword(Hive::CurrentUser, u"Software\\Microsoft\\Office\\15.0\\Outlook\\Options\\Mail",
                            u"disablereadingpanecompose", 1));
  EXPECT_FALSE(r.KeyExists(Hive::CurrentUser, u"Software\\Microsoft\\Office\\15.0\\Outlook\\Options\\Mail"));
  EXPECT_TRUE(r.WriteDword(Hive::CurrentUser, UpperCase(mail), u"disablereadingpanecompose", 1));
  EXPECT_EQ(r.ReadDword(Hive::CurrentUser, mail, u"DisableReadingPaneCompose"), 1u);
  EXPECT_EQ(r.ReadString(Hive::CurrentUser, mail, u"Other"), u"kept \"quoted\"\r\n");
  EXPECT_TRUE(r.WriteDword(Hive::CurrentUser, mail, u"DISABLEREADINGPANECOMPOSE", 0));
  EXPECT_EQ(r.ReadDword(Hive::CurrentUser, mail, u"disablereadingpanecompose"), 0u);
}

const char* kMachineJson = R"({
  "\\SOFTWARE\\SENTRAVALE": { "ConfigFile": "http://h/\u00e9.json", "Count": 4294967295 }
})";
const char* kUserJson = R"({"Software\\Microsoft\\Office\\16.0\\Outlook\\Options\\Mail": {"Other": "kept \"quoted\"\r\n"}})";

}  // namespace

TEST(Registry, MemoryRegistry) {
  MemoryRegistry r;
  r.Data(Hive::LocalMachine) = RegistryHiveData::Parse(kMachineJson);
  r.Data(Hive::CurrentUser) = RegistryHiveData::Parse(kUserJson);
  ExpectHiveBehaviour(r);
}

TEST(Registry, JsonFileRegistryWritesTheUserFileAtomically) {
  TempDir t;
  WriteFileBytes(t / "machine.json", kMachineJson);
  WriteFileBytes(t / "user.json", kUserJson);
  JsonFileRegistry r(t / "machine.json", t / "user.json");
  ExpectHiveBehaviour(r);
  EXPECT_THROW(r.WriteDword(Hive::LocalMachine, kKey, u"X", 1), PlatformError);
  EXPECT_EQ(ReadFileBytes(t / "machine.json"), kMachineJson);
  // The written user file reads back with every value, and a second instance sees it.
  JsonFileRegistry again(t / "none.json", t / "user.json");
  EXPECT_EQ(again.ReadString(Hive::CurrentUser, u"software\\microsoft\\office\\16.0\\outlook\\options\\mail", u"other"),
            u"kept \"quoted\"\r\n");
  EXPECT_EQ(again.ReadDword(Hive::CurrentUser, u"software\\microsoft\\office\\16.0\\outlook\\options\\mail",
                            u"disablereadingpanecompose"),
            0u);
  EXPECT_FALSE(again.KeyExists(Hive::LocalMachine, kKey));  // a missing file is an empty hive
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(t.path())) (void)e, ++n;
  EXPECT_EQ(n, 3u);  // and the writers' lock file, user.json.lock
  EXPECT_TRUE(std::filesystem::exists(t / "user.json.lock"));
}

// Two processes writing values into the user file at once: none is lost.
TEST(Registry, ConcurrentWritersOfTheUserFileLoseNothing) {
  TempDir t;
  WriteFileBytes(t / "user.json", "{\"K\": {}}");
  const int rounds = 60;
  auto writeAll = [&](const std::string& who) {
    JsonFileRegistry r(t / "machine.json", t / "user.json");
    for (int i = 0; i < rounds; ++i)
      if (!r.WriteDword(Hive::CurrentUser, u"K", Utf8ToText(who + std::to_string(i)), static_cast<uint32_t>(i)))
        return 1;
    return 0;
  };
  const pid_t child = ::fork();
  if (child == 0) {
    int rc = 1;
    try {
      rc = writeAll("child");
    } catch (...) {
    }
    ::_exit(rc);
  }
  EXPECT_EQ(writeAll("parent"), 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  JsonFileRegistry r(t / "machine.json", t / "user.json");
  for (int i = 0; i < rounds; ++i)
    for (const char* who : {"child", "parent"})
      EXPECT_EQ(r.ReadDword(Hive::CurrentUser, u"K", Utf8ToText(who + std::to_string(i))), static_cast<uint32_t>(i))
          << who << i;
}

TEST(Registry, FilesThatAreNoRegularFilesFailAtOnce) {
  TempDir t;
  ASSERT_EQ(::mkfifo((t / "user.json").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", t / "machine.json");
  JsonFileRegistry r(t / "machine.json", t / "user.json");
  ::alarm(20);  // a read that blocks or runs on fails the test instead of hanging it
  for (Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
    try {
      r.KeyExists(hive, u"k");
      ADD_FAILURE() << "read without error";
    } catch (const PlatformError& e) {
      EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(r.WriteDword(Hive::CurrentUser, u"k", u"v", 1), PlatformError);
  ::alarm(0);
  EXPECT_TRUE(std::filesystem::is_fifo(t / "user.json"));
}

TEST(Registry, BadFilesAreClearErrors) {
  const char* bad[] = {
      "[1]", "{\"k\": 1}", "{\"k\": {\"v\": -1}}", "{\"k\": {\"v\": 4294967296}}", "{\"k\": {\"v\": true}}",
      "{\"k\": {\"v\": \"unterminated}}", "{\"k\": {}} trailing", "{\"k\": {\"v\": \"\\q\"}}",
  };
  TempDir t;
  for (const char* text : bad) {
    WriteFileBytes(t / "m.json", text);
    JsonFileRegistry r(t / "m.json", t / "u.json");
    EXPECT_THROW(r.KeyExists(Hive::LocalMachine, u"k"), PlatformError) << text;
  }
  WriteFileBytes(t / "m.json", "  ");
  EXPECT_FALSE(JsonFileRegistry(t / "m.json", "").KeyExists(Hive::LocalMachine, u"k"));
}

TEST(Registry, SerializeRoundTrip) {
  RegistryHiveData d;
  d.Set(u"\\A\\B", u"s", Text(u"x\u20ac\"\\\x01"));
  d.Set(u"a\\b\\", u"D", uint32_t{7});
  d.Create(u"Empty\\Key");
  RegistryHiveData back = RegistryHiveData::Parse(d.Serialize());
  ASSERT_NE(back.Find(u"A\\B"), nullptr);
  EXPECT_EQ(back.Find(u"A\\B")->path, u"A\\B");
  EXPECT_EQ(std::get<Text>(*back.FindValue(u"a\\b", u"S")), Text(u"x\u20ac\"\\\x01"));
  EXPECT_EQ(std::get<uint32_t>(*back.FindValue(u"a\\b", u"d")), 7u);
  EXPECT_NE(back.Find(u"empty\\key"), nullptr);
}

// Key and value names that are no well-formed UTF-16 (lone surrogates) keep every unit through
// a write and a read, so two such keys never become one.
TEST(Registry, LoneSurrogatesSurviveAWriteAndARead) {
  const Text high = Text(u"\xD800") + u"A", other = Text(u"\xD808") + u"A", low = Text(u"x\xDC00");
  RegistryHiveData d;
  d.Set(high, u"v", uint32_t{1});
  d.Set(other, low, Text(u"\xDBFF"));
  d.Set(u"pair\U0001F600", u"n", Text(u"\U0001F600"));
  const std::string file = d.Serialize();
  RegistryHiveData back = RegistryHiveData::Parse(file);
  EXPECT_EQ(back.keys.size(), 3u) << file;
  ASSERT_NE(back.Find(high), nullptr);
  ASSERT_NE(back.Find(other), nullptr);
  EXPECT_EQ(back.Find(other)->path, other);
  EXPECT_EQ(std::get<uint32_t>(*back.FindValue(high, u"v")), 1u);
  ASSERT_NE(back.FindValue(other, low), nullptr);
  EXPECT_EQ(std::get<Text>(*back.FindValue(other, low)), Text(u"\xDBFF"));
  EXPECT_EQ(std::get<Text>(*back.FindValue(u"pair\U0001F600", u"n")), Text(u"\U0001F600"));
  EXPECT_EQ(back.Serialize(), file);

  // The start-up write into such a file keeps both keys.
  TempDir t;
  WriteFileBytes(t / "user.json", "{\"\\ud800A\": {\"a\": 1}, \"\\uD808A\": {\"b\": 2}}");
  JsonFileRegistry r("", t / "user.json");
  EXPECT_TRUE(r.WriteDword(Hive::CurrentUser, high, u"c", 3));
  JsonFileRegistry again("", t / "user.json");
  EXPECT_EQ(again.ReadDword(Hive::CurrentUser, high, u"a"), 1u);
  EXPECT_EQ(again.ReadDword(Hive::CurrentUser, high, u"c"), 3u);
  EXPECT_EQ(again.ReadDword(Hive::CurrentUser, other, u"b"), 2u);
  EXPECT_EQ(again.ReadDword(Hive::CurrentUser, other, u"c"), std::nullopt);
}

// A file that names one key or value twice (keys and names match ignoring case and outer
// backslashes), or holds bytes that are no UTF-8, cannot be read and written back as it was:
// it is refused with an error naming the file, and a write leaves it untouched.
TEST(Registry, FilesThatWouldMergeKeysAreRefused) {
  const char* bad[] = {
      "{\"SOFTWARE\\\\A\": {}, \"software\\\\a\": {}}",
      "{\"\\\\K\": {}, \"K\\\\\": {}}",
      "{\"K\": {\"v\": 1, \"V\": 2}}",
      "{\"K\": {\"\xff\": 1, \"\xfe\": 2}}",
      "{\"K\xc3\": {}}",
  };
  TempDir t;
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    WriteFileBytes(t / "u.json", text);
    JsonFileRegistry r("", t / "u.json");
    try {
      r.KeyExists(Hive::CurrentUser, u"K");
      ADD_FAILURE() << "read";
    } catch (const PlatformError& e) {
      EXPECT_NE(std::string(e.what()).find("u.json"), std::string::npos) << e.what();
    }
    EXPECT_THROW(r.WriteDword(Hive::CurrentUser, u"K", u"w", 1), PlatformError);
    EXPECT_EQ(ReadFileBytes(t / "u.json"), text);
  }
}
