// Marking records from outside (mail headers, document properties, PDF metadata) loaded into
// the classification dialog: any text either loads or raises an ordinary error; the record the
// dialog then writes always parses and names the ticked entries.
#include <cstdint>
#include <exception>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_rel_form_dialog.h"
#include "fuzz_target.h"
#include "marking/json.h"
#include "os/text.h"

namespace {

using fuzzsupport::Check;

// Translated texts are the names themselves; a quote, a backslash and a line break stand in
// names and header values.
struct Dialog : fuzzsupport::RelFormDialog {
  Dialog()
      : RelFormDialog({{u"UNCLASSIFIED", u"UNCLASSIFIED", u"U"}, {u"SECRET", u"SECRET", u"S"}, {u"Q\"\\", u"Q\"\\", u"q\"\\"}},
                      {{u"ALPHA", u"ALPHA", u"a1"}, {u"BRAVO", u"BRAVO", u"B1"}, {u"CR", u"CR", u"c\r1"}, {u"USA", u"USA", u"US"}}) {
    form.markingStrRTFFileName = u"memory.rtf";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Dialog d;
  const os::Text text = os::Utf8ToText(std::string_view(reinterpret_cast<const char*>(data), size));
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
    Check(d.form.markingStr.find(u'\n') == os::Text::npos);
  }
  return 0;
}
