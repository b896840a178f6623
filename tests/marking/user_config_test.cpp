// The per-user file's upkeep: creation, completion, re-read-and-save writers, and files that
// must never be overwritten.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "marking/json.h"
#include "marking/marking_machine_fixture.h"
#include "marking/user_config.h"
#include "os/platform_error.h"
#include "support/test_support.h"

namespace {

using marking::JsonNode;
using os::Text;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

class UserData : public markingtest::MachineFixture {
 protected:
  os::fs::path File() const { return AppData() / "SentravaleUserData.json"; }
  std::string FileBytes() const { return ReadFileBytes(File()); }
  void Put(const std::string& content) const {
    std::filesystem::create_directories(AppData());
    WriteFileBytes(File(), content);
  }
  // Names in the application-data folder (no work files left behind). The writers' lock
  // file is no work file: it stays, empty.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(AppData()))
      if (e.path().filename() != "SentravaleUserData.json.lock") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(UserData, CreationTextIsTheFixedText) {
  const std::string text = marking::kUserDataCreationText;
  ASSERT_EQ(text.size(), 111u);
  EXPECT_EQ(text.substr(109), "\r\n");
  auto doc = marking::ParseString(os::Utf8ToText(text));
  ASSERT_TRUE(doc && doc->IsObject());
  EXPECT_EQ(doc->Count(), 6u);
  EXPECT_EQ(doc->AsJSon(),
            u"{\"categories\":[],\"ECC\":{\"myCert\":\"\"},\"templates\":[],\"quickSelect\":[],\"keywords\":[],"
            u"\"font\":{\"size\":10}}");
}

TEST_F(UserData, MissingFileIsCreatedAndRewrittenCompact) {
  EXPECT_TRUE(marking::CompleteUserData().empty());  // the creation text has all six
  EXPECT_EQ(FileBytes(),
            R"({"categories":[],"ECC":{"myCert":""},"templates":[],"quickSelect":[],"keywords":[],"font":{"size":10}})");
  EXPECT_EQ(marking::LoadUserConfiguration(), u"");
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"SentravaleUserData.json"});
  // Completing again changes nothing.
  const std::string before = FileBytes();
  EXPECT_TRUE(marking::CompleteUserData().empty());
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(UserData, CompletionAddsMissingMembersAndKeepsTheRest) {
  struct Case {
    const char* content;
    std::vector<Text> added;
    const char* after;
  };
  const Case cases[] = {
      {R"({"categories":["A"]})",
       {u"templates", u"keywords", u"font", u"quickSelect", u"ECC"},
       R"({"categories":["A"],"ECC":{"myCert":"-"},"templates":[],"quickSelect":[],"keywords":[],"font":{"size":10}})"},
      // Unknown members and other values stay; non-ASCII text is written escaped.
      {R"({"ECC":{"myCert":"ann@example.org","pin":1},"extra":{"n":"caf\u00e9 \u20ac"},"font":{"size":12,"name":"X"}})",
       {u"categories", u"templates", u"keywords", u"quickSelect"},
       R"({"categories":[],"ECC":{"pin":1,"myCert":"ann@example.org"},"templates":[],"extra":{"n":"caf\u00e9 \u20ac"},"quickSelect":[],"keywords":[],"font":{"size":12,"name":"X"}})"},
      // A member of another type is not repaired (nor replaced).
      {R"({"categories":"oops","templates":null,"keywords":[1,"k"],"font":[],"quickSelect":{},"ECC":"x"})",
       {},
       R"({"categories":"oops","ECC":"x","templates":null,"quickSelect":{},"keywords":[1,"k"],"font":[]})"},
  };
  for (const Case& c : cases) {
    Put(c.content);
    EXPECT_EQ(marking::CompleteUserData(), c.added) << c.content;
    EXPECT_EQ(FileBytes(), c.after) << c.content;
  }
  Put(R"({"categories":["A"]})");
  marking::CompleteUserData();
  EXPECT_EQ(marking::LoadUserConfiguration(), u"-");
}

TEST_F(UserData, FilesThatDoNotParseAreNeverWritten) {
  const std::string cases[] = {
      "",                                  // empty
      "{\"categories\":[\"A\"]",           // cut off
      "\xEF\xBB\xBF{\"categories\":[]}",   // UTF-8 byte-order mark
      "{categories:[]}",                   // unquoted name (strict)
      "[\"categories\"]",                  // no object
      "null",
      "\"text\"",
  };
  for (const std::string& content : cases) {
    Put(content);
    EXPECT_THROW(marking::CompleteUserData(), os::PlatformError) << content;
    EXPECT_EQ(FileBytes(), content);
    EXPECT_THROW(marking::UpdateUserData([](JsonNode& d) { d.Put(u"x", JsonNode::Integer(1)); }),
                 os::PlatformError);
    EXPECT_EQ(FileBytes(), content);
  }
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"SentravaleUserData.json"});
  // The message names the file and says it was left as it is.
  Put("{");
  try {
    marking::CompleteUserData();
    FAIL();
  } catch (const os::PlatformError& e) {
    EXPECT_NE(std::string(e.what()).find("SentravaleUserData.json"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("left unchanged"), std::string::npos) << e.what();
  }
  // Something that is no file at the path: reported, left alone.
  std::filesystem::remove(File());
  std::filesystem::create_directory(File());
  EXPECT_THROW(marking::CompleteUserData(), os::PlatformError);
  EXPECT_TRUE(std::filesystem::is_directory(File()));
}

TEST_F(UserData, UpdateRereadsAndKeepsTheFileWhenTheChangeFails) {
  marking::CompleteUserData();
  // Another process changes the file between two updates: the second one works on it.
  Put(R"({"categories":["A"],"mine":true})");
  marking::UpdateUserData([](JsonNode& d) {
    marking::UserDataArrayForChange(d, marking::kUserDataCategories).Append(JsonNode::String(u"B"));
  });
  EXPECT_EQ(FileBytes(), R"({"categories":["A","B"],"mine":true})");
  // A change that fails writes nothing.
  EXPECT_THROW(marking::UpdateUserData([](JsonNode& d) {
                 d.Put(u"x", JsonNode::Integer(1));
                 throw os::PlatformError("stop");
               }),
               os::PlatformError);
  EXPECT_EQ(FileBytes(), R"({"categories":["A","B"],"mine":true})");
  // A list member of another type is refused, a missing or null one becomes a list.
  Put(R"({"categories":"A","keywords":null})");
  EXPECT_THROW(marking::UpdateUserData([](JsonNode& d) {
                 marking::UserDataArrayForChange(d, marking::kUserDataCategories);
               }),
               os::PlatformError);
  EXPECT_EQ(FileBytes(), R"({"categories":"A","keywords":null})");
  marking::UpdateUserData([](JsonNode& d) {
    marking::UserDataArrayForChange(d, marking::kUserDataKeywords).Append(JsonNode::String(u"k"));
    marking::UserDataArrayForChange(d, marking::kUserDataTemplates).Append(JsonNode::Object());
  });
  EXPECT_EQ(FileBytes(), R"({"categories":"A","templates":[{}],"keywords":["k"]})");
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"SentravaleUserData.json"});
}

TEST_F(UserData, TextOfMembers) {
  auto doc = marking::ParseString(u"{\"s\":\"a\\/b\",\"n\":12,\"b\":true,\"o\":{\"x\":1}}");
  ASSERT_TRUE(doc);
  EXPECT_EQ(marking::UserDataText(*doc, u"s"), u"a/b");
  EXPECT_EQ(marking::UserDataText(*doc, u"n"), u"12");
  EXPECT_EQ(marking::UserDataText(*doc, u"b"), u"true");
  EXPECT_EQ(marking::UserDataText(*doc, u"o"), u"{\"x\":1}");
  EXPECT_EQ(marking::UserDataText(*doc, u"missing"), u"");
}

}  // namespace

// Two host processes adding templates and categories at once: every addition survives, as
// each read-change-replace holds the lock beside the file.
TEST_F(UserData, ConcurrentWritersInTwoProcessesLoseNothing) {
  ASSERT_TRUE(marking::CompleteUserData().empty());
  const int rounds = 60;
  auto addAll = [&](const std::string& who) {
    for (int i = 0; i < rounds; ++i) {
      marking::UpdateUserData([&](JsonNode& doc) {
        const std::string entry = who + "-" + std::to_string(i);
        marking::UserDataArrayForChange(doc, i % 2 ? marking::kUserDataTemplates : marking::kUserDataCategories)
            .Append(JsonNode::String(os::Utf8ToText(entry)));
      });
    }
  };
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      addAll("child");
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  addAll("parent");
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const JsonNode doc = marking::ReadUserData();
  EXPECT_EQ(doc.Get(marking::kUserDataTemplates)->Count() + doc.Get(marking::kUserDataCategories)->Count(),
            static_cast<size_t>(2 * rounds));
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"SentravaleUserData.json"});
}

// A per-user file that is no regular file, or too large, fails at once with a message that
// names the file; nothing is written over it.
TEST_F(UserData, HostileFileInPlaceFailsAtOnce) {
  std::filesystem::create_directories(AppData());
  ::alarm(20);  // a read that blocks or runs on fails the test instead of hanging it
  ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
  EXPECT_EQ(marking::LoadUserConfiguration(), u"");
  for (auto call : {+[] { marking::ReadUserData(); }, +[] { marking::UpdateUserData([](JsonNode&) {}); },
                    +[] { marking::CompleteUserData(); }}) {
    try {
      call();
      ADD_FAILURE() << "a FIFO was read";
    } catch (const os::PlatformError& e) {
      EXPECT_NE(std::string(e.what()).find("SentravaleUserData.json"), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(std::filesystem::is_fifo(File()));
  std::filesystem::remove(File());
  std::filesystem::create_symlink("/dev/zero", File());
  EXPECT_THROW(marking::ReadUserData(), os::PlatformError);
  std::filesystem::remove(File());
  Put("");
  std::filesystem::resize_file(File(), marking::kMaxJsonFileBytes + 1);
  try {
    marking::ReadUserData();
    ADD_FAILURE() << "a file above the cap was read";
  } catch (const os::PlatformError& e) {
    EXPECT_NE(std::string(e.what()).find("more than"), std::string::npos) << e.what();
  }
  ::alarm(0);
}

// Copies of the file left by a host process killed while replacing it are removed when the
// file is completed at the next connection; those of running processes stay.
TEST_F(UserData, StaleCopiesOfEndedProcessesAreRemoved) {
  Put(marking::kUserDataCreationText);
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string work = "SentravaleUserData.json.~sentravale-work-", random = "-0123456789abcdef.tmp";
  const std::string stale = work + std::to_string(ended) + random;
  const std::string running = work + std::to_string(::getpid()) + random;
  WriteFileBytes(AppData() / stale, "{}");
  WriteFileBytes(AppData() / running, "{}");
  marking::CompleteUserData();
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"SentravaleUserData.json", running}));
}

TEST_F(UserData, LoadUserConfiguration) {
  const auto file = AppData() / "SentravaleUserData.json";
  EXPECT_EQ(marking::LoadUserConfiguration(), u"");  // missing file
  struct Case {
    const char* content;
    Text name;
  };
  const Case cases[] = {
      {R"({"categories":[],"ECC":{"myCert":"ann@example.org"},"templates":[]})", u"ann@example.org"},
      {R"({"ECC": {"myCert": "b\u00e9@x.org"}})", u"b\u00e9@x.org"},
      {R"({"ECC": {"myCert": "-"}})", u"-"},
      {R"({"ECC": {}})", u""},
      {R"({"ECC": "ann"})", u""},
      {R"({"categories": []})", u""},
      {R"({"ECC": {"myCert": "ann"})", u""},  // does not parse
      {R"([1, 2])", u""},
      {"", u""},
  };
  for (const auto& c : cases) {
    WriteFileBytes(file, c.content);
    EXPECT_EQ(marking::LoadUserConfiguration(), c.name) << c.content;
  }
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // unreadable
  EXPECT_EQ(marking::LoadUserConfiguration(), u"");
  EXPECT_EQ(ui.Pending(), 0u);
  EXPECT_EQ(ui.tip.shown, 0);  // nothing reported
}
