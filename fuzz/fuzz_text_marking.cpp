// Mail bodies from outside searched for a text marking: any text either yields nothing or a
// record of a configured classification that parses and names exactly the ticked entries.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "addin/text_marking_parser.h"
#include "marking/json.h"
#include "marking/rel_form.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/user_interface.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

class SilentUi : public platform::UserInterface {
 public:
  platform::MsgButton MessageDlg(const platform::Text&, platform::MsgKind, platform::MsgButtons) override {
    return platform::MsgButton::OK;
  }
  void ShowMessage(const platform::Text&) override {}
  platform::Text InputBox(const platform::Text&, const platform::Text&, const platform::Text& d) override { return d; }
  bool InputPassword(const platform::Text&, const platform::Text&, platform::Text&) override { return false; }
  platform::ModalResult ShowModal(platform::IModalForm&) override { return platform::ModalResult::Cancel; }
  bool PromptForFileName(const platform::Text&, bool, platform::Text&) override { return false; }
  void ErrorBox(const platform::Text&) override {}
};

struct Dialog {
  marking::TConfiguration config;
  SilentUi ui;
  platform::ManualClock clock;
  marking::TRelForm form{config, ui, clock};
  Dialog() {
    config.classificationFormat.app = u"Outlook";
    form.writeFile = [](const platform::Text&, const std::string&) {};
    form.removeFile = [](const platform::Text&) {};
    form.xHeaderRelStrDel = u";";
    const char16_t* classes[][3] = {{u"UNCLASSIFIED", u"NC", u"U"}, {u"SECRET", u"TOP SECRET", u"S"}, {u"X", u"", u"x"}};
    for (auto& c : classes) {
      form.rgClassifications.AddItem(c[0]);
      form.addClassStr.push_back(u"");
      form.transClasStr.push_back(c[1]);
      form.transClasStr2.push_back(c[1]);
      form.colorStr.push_back(u"clRed");
      form.xHeaderClassStr.push_back(c[2]);
      form.classLevel.push_back(u"1");
      form.sensitivityLevelStr.push_back(u"0");
    }
    const char16_t* entries[][3] = {{u"ALPHA", u"al", u"a1"}, {u"BRAVO", u"br", u"b;1"}, {u"EMPTY", u"", u"e"},
                                    {u"USA", u"us", u"US"}};
    for (auto& e : entries) {
      form.clbRelTo.AddItem(e[0]);
      form.clbRelToHints.push_back(e[0]);
      form.transRelStr.push_back(e[1]);
      form.transRelStr2.push_back(e[1]);
      form.xHeaderRelStr.push_back(e[2]);
      form.relAs.push_back({e[0], {u"x", u"y", u"z"}});
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Dialog d;
  const platform::Text text = platform::Utf8ToText(std::string_view(reinterpret_cast<const char*>(data), size));
  const platform::Text record = addin::ParseTextMarking(d.form, text);
  if (record.empty()) return 0;
  Check(text.find(u"ZENTH:") != platform::Text::npos && text.find(u'\r') != platform::Text::npos);
  auto parsed = marking::ParseString(record);
  Check(parsed.has_value());
  const marking::JsonNode* rel = parsed->Get(u"x-rel");
  Check(rel != nullptr && rel->IsArray());
  size_t ticked = 0;
  for (int j = 0; j < d.form.clbRelTo.Count(); ++j) ticked += d.form.clbRelTo.Checked(j) ? 1 : 0;
  Check(rel->Count() == ticked);
  Check(!d.form.clbRelTo.Checked(2));  // an empty label never ticks the entry labelled empty
  Check(d.form.rgClassifications.ItemIndex() != 2);
  return 0;
}
