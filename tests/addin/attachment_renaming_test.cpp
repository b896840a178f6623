// The renaming step and its reverse over the active inspector's mail: ".qrx" appended to each
// attachment's whole file name and taken off again, the content unchanged, the order kept as
// the walk leaves it, the work folder left empty, and a name from outside never used to
// leave the work folder.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "addin/attachment_renaming.h"
#include "addin_fixture.h"

namespace {

using namespace addin;
using os::Text;
using os::TextToUtf8;
namespace outlook = office::outlook;

class AttachmentRenaming : public addintest::ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    Connect();
  }
  // The mail's attachments as (file name, display name, content).
  struct Att {
    std::string file, display, content;
    bool operator==(const Att&) const = default;
  };
  static std::vector<Att> Attachments(outlook::OutlookItem& item) {
    std::vector<Att> out;
    for (auto& a : item.Attachments().All())
      out.push_back({TextToUtf8(a->FileName()), TextToUtf8(a->DisplayName()), a->Content()});
    return out;
  }
  std::shared_ptr<outlook::OutlookItem> MailWith(const std::vector<std::pair<Text, std::string>>& files) {
    auto item = outlook.NewMail()->CurrentItem();
    for (auto& [name, content] : files) item->Attachments().AddContent(name, content);
    return item;
  }
  os::fs::path WorkFolder() const { return AppData() / "kov_temp"; }
  bool WorkFolderEmpty() const {
    return !os::fs::exists(WorkFolder()) || os::fs::is_empty(WorkFolder());
  }
  void Encrypt() { module.Protection().Renaming().encryptEmailAttachments(u"Table", Text(), Text(), Text(), {}); }
  void Decrypt() { module.Protection().Renaming().decryptEmailAttachments(Text(), Text(), Text()); }
};

TEST_F(AttachmentRenaming, AppendsQrxInWalkOrderAndTakesItOffAgain) {
  auto item = MailWith({{u"a.txt", "alpha"}, {u"b.qrx", "bravo"}, {u"c.pdf", std::string("%PDF\0x", 6)}});
  const int saves = item->SaveCount();
  Encrypt();
  EXPECT_EQ(Attachments(*item), (std::vector<Att>{{"b.qrx", "b.qrx", "bravo"},
                                                  {"a.txt.qrx", "a.txt.qrx", "alpha"},
                                                  {"c.pdf.qrx", "c.pdf.qrx", std::string("%PDF\0x", 6)}}));
  EXPECT_EQ(item->SaveCount(), saves + 1);  // saved before the walk
  EXPECT_TRUE(WorkFolderEmpty());
  EXPECT_FALSE(ui.progress.visible);

  Decrypt();
  EXPECT_EQ(Attachments(*item), (std::vector<Att>{{"b", "b", "bravo"},
                                                  {"a.txt", "a.txt", "alpha"},
                                                  {"c.pdf", "c.pdf", std::string("%PDF\0x", 6)}}));
  EXPECT_EQ(item->SaveCount(), saves + 2);
  EXPECT_TRUE(WorkFolderEmpty());
  for (auto& a : item->Attachments().All()) EXPECT_EQ(a->Position(), kAppendPosition);
}

TEST_F(AttachmentRenaming, ExtensionComparedInUpperCase) {
  auto item = MailWith({{u"X.QRX", "x"}, {u"y.Qrx", "y"}, {u"z.qrx.txt", "z"}, {u"noext", "n"}});
  Encrypt();
  EXPECT_EQ(Attachments(*item), (std::vector<Att>{{"X.QRX", "X.QRX", "x"},
                                                  {"y.Qrx", "y.Qrx", "y"},
                                                  {"z.qrx.txt.qrx", "z.qrx.txt.qrx", "z"},
                                                  {"noext.qrx", "noext.qrx", "n"}}));
  Decrypt();
  EXPECT_EQ(Attachments(*item), (std::vector<Att>{{"X", "X", "x"},
                                                  {"y", "y", "y"},
                                                  {"z.qrx.txt", "z.qrx.txt", "z"},
                                                  {"noext", "noext", "n"}}));
}

TEST_F(AttachmentRenaming, MailWithoutAttachmentsIsSavedOnly) {
  auto item = MailWith({});
  const int saves = item->SaveCount();
  Encrypt();
  Decrypt();
  EXPECT_EQ(item->SaveCount(), saves + 2);
  EXPECT_EQ(item->Attachments().Count(), 0);
}

TEST_F(AttachmentRenaming, AttachmentNamedOnlyQrxStaysInTheReverseStep) {
  auto item = MailWith({{u".qrx", "q"}, {u"k.qrx", "k"}});
  Decrypt();
  EXPECT_EQ(Attachments(*item), (std::vector<Att>{{".qrx", ".qrx", "q"}, {"k", "k", "k"}}));
}

TEST_F(AttachmentRenaming, OnlyMailsAreRenamed) {
  // A meeting request (and no inspector at all) is left as it is.
  module.Protection().Renaming().encryptEmailAttachments(u"Table", Text(), Text(), Text(), {});
  auto meeting = outlook.NewItem(outlook::olMeetingRequest)->CurrentItem();
  meeting->Attachments().AddContent(u"a.txt", "a");
  const int saves = meeting->SaveCount();
  Encrypt();
  EXPECT_EQ(Attachments(*meeting), (std::vector<Att>{{"a.txt", "a.txt", "a"}}));
  EXPECT_EQ(meeting->SaveCount(), saves);
}

TEST_F(AttachmentRenaming, WorkFileNameNeverLeavesTheFolder) {
  const std::vector<std::pair<Text, Text>> cases = {
      {u"report.docx", u"report.docx"},
      {u"..hidden", u"..hidden"},
      {u"../../etc/passwd", u".._.._etc_passwd"},
      {u"/etc/passwd", u"_etc_passwd"},
      {u"..\\..\\win.ini", u"..\\..\\win.ini"},  // one name here
      {Text(u"a\0b", 3), u"a_b"},
      {u"..", u"attachment"},
      {u".", u"attachment"},
      {u"", u"attachment"},
      {Text(u"a\nb\x7f") + u".txt", Text(u"a\nb\x7f") + u".txt"},
  };
  const os::fs::path folder = WorkFolder();
  for (auto& [name, leaf] : cases) {
    SCOPED_TRACE(TextToUtf8(name));
    EXPECT_EQ(WorkFileLeafName(name), leaf);
    for (const Text& leafName : {WorkFileLeafName(name), WorkFileLeafName(name + kProtectedExtension)}) {
      EXPECT_TRUE(office::outlook::IsAttachmentFileName(leafName));
      EXPECT_EQ((folder / os::PathFromText(leafName)).parent_path(), folder);
    }
  }
}

// Only "/" and NUL cannot stand in a file name here: a backslash, a control character or DEL
// is part of the name, which protection and its removal keep.
TEST_F(AttachmentRenaming, NamesWithBackslashesAndControlsAreKept) {
  const std::vector<Text> names = {u"a\\b.txt", u"odd\x7fname.txt", u"tab\there\r\n.txt"};
  std::vector<std::pair<Text, std::string>> files;
  for (const Text& n : names) files.push_back({n, TextToUtf8(n)});
  auto item = MailWith(files);
  auto entries = [this] {
    std::set<std::string> out;
    for (auto& e : os::fs::recursive_directory_iterator(dir.path())) out.insert(e.path().string());
    return out;
  };
  os::CreateDirectories(WorkFolder());
  const auto before = entries();
  Encrypt();
  ASSERT_EQ(item->Attachments().Count(), 3);
  for (int i = 1; i <= 3; ++i) {
    auto a = item->Attachments().Item(i);
    const Text& name = names[static_cast<size_t>(i - 1)];
    EXPECT_EQ(TextToUtf8(a->FileName()), TextToUtf8(name + u".qrx"));
    EXPECT_EQ(a->DisplayName(), name + u".qrx");
    EXPECT_EQ(a->Content(), TextToUtf8(name));
  }
  Decrypt();
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(item->Attachments().Item(i)->FileName(), names[static_cast<size_t>(i - 1)]);
  EXPECT_TRUE(WorkFolderEmpty());
  // Nothing was left anywhere.
  EXPECT_EQ(entries(), before);
}

TEST_F(AttachmentRenaming, AttachmentStaysWhenItsCopyCannotBeMade) {
  auto item = MailWith({{u"a.txt", "a"}, {u"b.txt", "b"}});
  // The second attachment cannot be saved: the first stays renamed, the second in place.
  item->Attachments().Item(2)->failSave = true;
  EXPECT_THROW(Encrypt(), os::PlatformError);
  EXPECT_EQ(Attachments(*item), (std::vector<Att>{{"b.txt", "b.txt", "b"}, {"a.txt.qrx", "a.txt.qrx", "a"}}));
  EXPECT_TRUE(WorkFolderEmpty());
  EXPECT_FALSE(ui.progress.visible);

  // The copy cannot be added: the attachment is not removed either.
  item->Attachments().Item(1)->failSave = false;
  item->Attachments().failAdd = true;
  EXPECT_THROW(Encrypt(), os::PlatformError);
  EXPECT_EQ(Attachments(*item), (std::vector<Att>{{"b.txt", "b.txt", "b"}, {"a.txt.qrx", "a.txt.qrx", "a"}}));
  EXPECT_THROW(Decrypt(), os::PlatformError);
  EXPECT_EQ(Attachments(*item), (std::vector<Att>{{"b.txt", "b.txt", "b"}, {"a.txt.qrx", "a.txt.qrx", "a"}}));
  EXPECT_TRUE(WorkFolderEmpty());
}

// Names of every length the file system allows, also those where "<name>.qrx" (or the file
// layer's work names beside it) would not fit: the work files get shortened names, while the
// attachments take their names whole, and unprotecting gives back exactly the name before.
TEST_F(AttachmentRenaming, NamesOfEveryLengthComeBackExactly) {
  std::vector<Text> names;
  for (size_t bytes : {180u, 181u, 200u, 246u, 251u, 252u, 255u}) {
    names.push_back(Text(bytes - 5, u'a') + u".docx");
    names.push_back(Text(bytes, u'b'));
  }
  names.push_back(Text(120, u'\u00e4') + u".pdf");    // 244 bytes in UTF-8
  names.push_back(Text(127, u'\u00e4') + u"x");       // 255 bytes
  names.push_back(u"short.txt");
  std::vector<std::pair<Text, std::string>> files;
  for (size_t i = 0; i < names.size(); ++i) files.push_back({names[i], "content " + std::to_string(i)});
  auto item = MailWith(files);
  Encrypt();
  ASSERT_EQ(item->Attachments().Count(), static_cast<int>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    auto a = item->Attachments().Item(static_cast<int>(i) + 1);
    SCOPED_TRACE(TextToUtf8(names[i]).size());
    EXPECT_EQ(a->FileName(), names[i] + u".qrx");
    EXPECT_EQ(a->DisplayName(), names[i] + u".qrx");
    EXPECT_EQ(a->Content(), files[i].second);
  }
  EXPECT_TRUE(WorkFolderEmpty());

  Decrypt();
  ASSERT_EQ(item->Attachments().Count(), static_cast<int>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    auto a = item->Attachments().Item(static_cast<int>(i) + 1);
    SCOPED_TRACE(TextToUtf8(names[i]).size());
    EXPECT_EQ(a->FileName(), names[i]);
    EXPECT_EQ(a->DisplayName(), names[i]);
    EXPECT_EQ(a->Content(), files[i].second);
  }
  EXPECT_TRUE(WorkFolderEmpty());
}

TEST_F(AttachmentRenaming, LeafNamesAreCutToTheLimitKeepingTheirExtensions) {
  struct Case {
    Text name;
    Text tail;  // what the leaf must end with
  };
  const std::vector<Case> cases = {
      {Text(300, u'x') + u".docx.qrx", u".docx.qrx"},
      {Text(300, u'x') + u".pdf", u".pdf"},
      {Text(300, u'x'), u"x"},
      {Text(200, u'\u00e4') + u".xlsx", u".xlsx"},           // two bytes a character
      {u"a." + Text(300, u'e'), u"e"},                        // an "extension" too long to keep
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.tail));
    const Text leaf = WorkFileLeafName(c.name);
    EXPECT_LE(TextToUtf8(leaf).size(), kWorkFileNameMaxBytes);
    EXPECT_GE(TextToUtf8(leaf).size(), kWorkFileNameMaxBytes - 1);
    ASSERT_GE(leaf.size(), c.tail.size());
    EXPECT_EQ(leaf.substr(leaf.size() - c.tail.size()), c.tail);
    EXPECT_TRUE(office::outlook::IsAttachmentFileName(leaf));
  }
  // A character beyond the basic plane is never cut in half.
  Text smileys;
  for (int i = 0; i < 80; ++i) smileys += u"\U0001F600";
  const Text leaf = WorkFileLeafName(smileys + u".txt");
  EXPECT_EQ(TextToUtf8(leaf).size(), 44u * 4 + 4);  // 44 whole characters and ".txt"
  EXPECT_EQ(os::Utf8ToText(TextToUtf8(leaf)), leaf);
}

// One attachment that cannot be protected does not stop the others: the walk goes on and the
// failure is reported at its end, naming the attachment.
TEST_F(AttachmentRenaming, OneFailureIsReportedAndTheOthersAreStillRenamed) {
  auto item = MailWith({{u"a.txt", "a"}, {u"bad.txt", "b"}, {u"c.txt", "c"}});
  item->Attachments().Item(2)->failSave = true;
  try {
    Encrypt();
    ADD_FAILURE() << "no error";
  } catch (const os::PlatformError& e) {
    EXPECT_NE(std::string(e.what()).find("bad.txt"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Attachments(*item), (std::vector<Att>{{"bad.txt", "bad.txt", "b"},
                                                  {"a.txt.qrx", "a.txt.qrx", "a"},
                                                  {"c.txt.qrx", "c.txt.qrx", "c"}}));
  EXPECT_TRUE(WorkFolderEmpty());
  EXPECT_FALSE(ui.progress.visible);
}

TEST_F(AttachmentRenaming, AWorkFolderThatCannotBeMadeFailsAtTheFirstAttachment) {
  // A file where the work folder belongs.
  os::fs::create_directories(AppData());
  testsupport::WriteFileBytes(WorkFolder(), "not a folder");
  auto empty = MailWith({});
  Encrypt();  // nothing to save into it
  auto item = MailWith({{u"a.txt", "a"}});
  EXPECT_THROW(Encrypt(), os::PlatformError);
  EXPECT_EQ(Attachments(*item), (std::vector<Att>{{"a.txt", "a.txt", "a"}}));
}

}  // namespace
