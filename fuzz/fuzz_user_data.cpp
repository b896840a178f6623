// The per-user file (SentravaleUserData.json) and its readers on outside bytes: the input
// is the file, optionally followed by a NUL and a person's actions in the document-properties
// editor (one byte each, with the byte after it as their argument).
//
// - Reading the certificate name never throws.
// - A file that is no JSON object is refused by the completion and left byte for byte as it
//   was; an object is completed with every missing member, keeps every member it had, and a
//   second completion adds nothing and writes the same bytes.
// - Through every editor action, errors are ordinary (PlatformError), the file stays a JSON
//   object and every member but the three lists the editor changes keeps its value.
//
// Dictionary: fuzz/dict/json.dict
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "addin/doc_properties_form.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "marking/json.h"
#include "marking/user_config.h"
#include "office/common/document_properties.h"
#include "os/files.h"
#include "os/machine.h"
#include "os/platform_error.h"
#include "os/text.h"

using fuzzsupport::Check;
using os::Text;
namespace fs = std::filesystem;

namespace {

class NoHttp : public os::HttpClient {
 public:
  bool GetToFile(const std::string&, const fs::path&, std::string* error) override {
    if (error) *error = "no network here";
    return false;
  }
};

// Answers boxes and input boxes from the action bytes.
class ActionUi : public ui::UserInterface {
 public:
  void Feed(uint8_t b) { next_ = b; }
  ui::MsgButton MessageDlg(const Text&, ui::MsgKind, ui::MsgButtons) override {
    static const ui::MsgButton answers[] = {ui::MsgButton::Yes, ui::MsgButton::No,
                                                  ui::MsgButton::Cancel, ui::MsgButton::OK};
    return answers[next_ % 4];
  }
  void ShowMessage(const Text&) override {}
  Text InputBox(const Text&, const Text&, const Text&) override {
    static const char16_t* const texts[] = {u"",   u"T",         u"T",     u"Finance", u"a, b",   u"\"q\"\\",
                                            u"\n", u"\u00e9\u4e2d", u"\xd800", u"[SELECT TO ADD]", u"-", u"{}"};
    return texts[next_ % std::size(texts)];
  }
  bool InputPassword(const Text&, const Text&, Text&) override { return false; }
  ui::ModalResult ShowModal(ui::IModalForm&) override { return ui::ModalResult::Cancel; }
  bool PromptForFileName(const Text&, bool, Text&) override { return false; }
  void ErrorBox(const Text&) override {}

 private:
  uint8_t next_ = 0;
};

struct Machine {
  Machine() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-user-data.XXXXXX";
    if (!mkdtemp(templ.data())) std::abort();
    dir = templ;
    folders.emplace(dir / "app", dir / "docs");
    fs::create_directories(dir / "app");
    os::MachineServices s;
    s.registry = &registry;
    s.folders = &*folders;
    s.http = &http;
    s.clock = &clock;
    s.wallClock = &wall;
    scoped.emplace(s);
    scopedUi.emplace(&ui);
  }
  ~Machine() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path File() const { return dir / "app" / "SentravaleUserData.json"; }
  std::optional<std::string> Bytes() const { return os::TryReadWholeFile(File()); }

  fs::path dir;
  os::MemoryRegistry registry;
  NoHttp http;
  ActionUi ui;
  os::ManualClock clock;
  os::FixedWallClock wall{{"13.12.2026", "14:30:05"}};
  std::optional<os::FixedFolders> folders;
  std::optional<os::ScopedMachine> scoped;
  std::optional<ui::ScopedUi> scopedUi;
};

// The compact text of every member of the file's object.
std::map<Text, Text> Members(const marking::JsonNode& doc) {
  std::map<Text, Text> out;
  for (const auto& [key, value] : doc.Members()) out.emplace(key.name, value.AsJSon());
  return out;
}

std::optional<marking::JsonNode> FileObject() {
  try {
    return marking::ReadUserData();
  } catch (const os::PlatformError&) {
    return std::nullopt;
  }
}

// Runs one editor action; what the editor reports to the person is a PlatformError.
void Act(addin::TWordProp& form, uint8_t op, uint8_t arg) {
  auto select = [arg](ui::TComboBox& box) {
    if (box.Count() > 0) box.SetItemIndex(arg % box.Count());
  };
  switch (op % 12) {
    case 0: select(form.cbSelectTemplate); form.cbSelectTemplateChange(); break;
    case 1: form.btNewTemplateClick(); break;
    case 2: select(form.cbSelectTemplate); form.btEditTemplateClick(); break;
    case 3: select(form.cbSelectTemplate); form.btDeleteTemplateClick(); break;
    case 4: form.btCatAddClick(); break;
    case 5: select(form.cbCategories); form.btCatDelClick(); break;
    case 6: select(form.cbCategories); form.cbCategoriesChange(); break;
    case 7: form.btKeyAddClick(); break;
    case 8: select(form.cbKeywords); form.btKeyDelClick(); break;
    case 9: select(form.cbKeywords); form.cbKeywordsChange(); break;
    case 10: form.Button1Click(); break;
    case 11: form.SetFieldText(arg % 10, arg & 1 ? u"x\r\ny" : u""); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  static Machine m;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string file(input.substr(0, nul));
  const std::string_view actions = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  {
    std::ofstream out(m.File(), std::ios::binary | std::ios::trunc);
    out << file;
  }

  (void)marking::LoadUserConfiguration();

  const auto parsed = marking::ParseBytes(file, marking::JsonParseMode::Strict);
  const bool isObject = parsed && parsed->IsObject();
  try {
    marking::CompleteUserData();
    Check(isObject);
  } catch (const os::PlatformError&) {
    Check(!isObject);
    Check(m.Bytes() == file);
    return 0;
  }
  const auto completed = FileObject();
  Check(completed.has_value());
  auto kept = Members(*completed);
  for (const auto& [name, value] : Members(*parsed)) Check(kept.count(name) && kept[name] == value);
  for (const char16_t* member : {marking::kUserDataCategories, marking::kUserDataTemplates, marking::kUserDataKeywords,
                                 marking::kUserDataFont, marking::kUserDataQuickSelect, marking::kUserDataECC})
    Check(completed->Get(member) != nullptr);
  const auto written = m.Bytes();
  Check(marking::CompleteUserData().empty());
  Check(m.Bytes() == written);

  // The editor on the completed file.
  office::BuiltInDocumentProperties doc;
  addin::TWordProp form(m.ui);
  try {
    form.FormCreate();
  } catch (const os::PlatformError&) {
    return 0;
  }
  form.activeDoc = &doc;
  form.FormShow();
  kept.erase(marking::kUserDataCategories);
  kept.erase(marking::kUserDataTemplates);
  kept.erase(marking::kUserDataKeywords);
  for (size_t i = 0; i + 1 < actions.size() && i < 64; i += 2) {
    const auto op = static_cast<uint8_t>(actions[i]);
    const auto arg = static_cast<uint8_t>(actions[i + 1]);
    m.ui.Feed(arg);
    try {
      Act(form, op, arg);
    } catch (const os::PlatformError&) {
    }
    const auto now = FileObject();
    Check(now.has_value());
    auto members = Members(*now);
    for (const auto& [name, value] : kept) Check(members.count(name) && members[name] == value);
  }
  return 0;
}
