// Marking records from outside (mail headers, document properties, PDF metadata) loaded into
// the classification dialog: any text either loads or raises an ordinary error; the record the
// dialog then writes always parses and names the ticked entries.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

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
    form.writeFile = [](const platform::Text&, const std::string&) {};
    form.removeFile = [](const platform::Text&) {};
    form.markingStrRTFFileName = u"memory.rtf";
    form.xHeaderRelStrDel = u";";
    const char16_t* classes[][2] = {{u"UNCLASSIFIED", u"U"}, {u"SECRET", u"S"}, {u"Q\"\\", u"q\"\\"}};
    for (auto& c : classes) {
      form.rgClassifications.AddItem(c[0]);
      form.addClassStr.push_back(u"");
      form.transClasStr.push_back(c[0]);
      form.transClasStr2.push_back(c[0]);
      form.colorStr.push_back(u"clRed");
      form.xHeaderClassStr.push_back(c[1]);
      form.classLevel.push_back(u"1");
      form.sensitivityLevelStr.push_back(u"0");
    }
    const char16_t* entries[][2] = {{u"ALPHA", u"a1"}, {u"BRAVO", u"B1"}, {u"CR", u"c\r1"}, {u"USA", u"US"}};
    for (auto& e : entries) {
      form.clbRelTo.AddItem(e[0]);
      form.clbRelToHints.push_back(e[0]);
      form.transRelStr.push_back(e[0]);
      form.transRelStr2.push_back(e[0]);
      form.xHeaderRelStr.push_back(e[1]);
      form.relAs.push_back({e[0], {u"x", u"y", u"z"}});
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Dialog d;
  const platform::Text text = platform::Utf8ToText(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const char16_t* app : {u"Outlook", u"PowerPoint"}) {
    d.config.classificationFormat.app = app;
    d.config.classificationFormat.requRelAs = app[0] == u'P';
    try {
      d.form.setRelFormFromXJSONStr(text);
    } catch (const std::exception&) {
      continue;
    }
    try {
      (void)d.form.xClassFromXJSONStr(text);
      (void)d.form.setAppInXJSONStr(text, marking::TApp::Word);
    } catch (const std::exception&) {
    }
    d.form.setRelForm(text, text);
    if (d.form.rgClassifications.ItemIndex() < 0) continue;
    d.form.buildMarking();
    auto record = marking::ParseString(d.form.xMarkingStr);
    Check(record.has_value());
    const marking::JsonNode* rel = record->Get(u"x-rel");
    Check(rel != nullptr && rel->IsArray());
    size_t ticked = 0;
    for (int j = 0; j < d.form.clbRelTo.Count(); ++j) ticked += d.form.clbRelTo.Checked(j) ? 1 : 0;
    Check(rel->Count() == ticked);
    Check(d.form.markingStr.find(u'\n') == platform::Text::npos);
  }
  return 0;
}
