// Mail bodies from outside searched for a text marking: any text either yields nothing or a
// record of a configured classification that parses and names exactly the ticked entries.
#include <cstdint>
#include <string_view>

#include "addin/text_marking_parser.h"
#include "fuzz_check.h"
#include "fuzz_rel_form_dialog.h"
#include "fuzz_target.h"
#include "marking/json.h"
#include "os/text.h"

namespace {

using fuzzsupport::Check;

// The third classification and entry have empty translated texts: only an empty label
// selects them.
struct Dialog : fuzzsupport::RelFormDialog {
  Dialog()
      : RelFormDialog({{u"UNCLASSIFIED", u"NC", u"U"}, {u"SECRET", u"TOP SECRET", u"S"}, {u"X", u"", u"x"}},
                      {{u"ALPHA", u"al", u"a1"}, {u"BRAVO", u"br", u"b;1"}, {u"EMPTY", u"", u"e"}, {u"USA", u"us", u"US"}}) {
    config.classificationFormat.app = u"Outlook";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Dialog d;
  const os::Text text = os::Utf8ToText(std::string_view(reinterpret_cast<const char*>(data), size));
  const os::Text record = addin::ParseTextMarking(d.form, text);
  if (record.empty()) return 0;
  Check(text.find(u"ZENTH:") != os::Text::npos && text.find(u'\r') != os::Text::npos);
  auto parsed = marking::ParseString(record);
  Check(parsed.has_value());
  const marking::JsonNode* rel = parsed->Get(u"x-rel");
  Check(rel != nullptr && rel->IsArray());
  size_t ticked = 0;
  for (int j = 0; j < d.form.clbRelTo.Count(); ++j) ticked += d.form.clbRelTo.Checked(j) ? 1 : 0;
  Check(rel->Count() == ticked);
  // The entry labelled empty is ticked only through a release part.
  if (d.form.clbRelTo.Checked(2)) Check(text.find(u"REL TO ") != os::Text::npos);
  return 0;
}
