// The configuration loader on outside JSON (the verified configuration file is the
// administrator's, but a damaged or hand-made one must not take the add-in down): the text
// is parsed as the fetch parses it and loaded into a fresh model, dialog and ribbon; no
// exception escapes the load. Loading the same document a second time gives the same
// dialog lists and ribbon (a reload replaces, never appends). Then each configured
// classification is picked in the dialog as a person would, with release entries and groups
// ticked, and the record the dialog composes must parse and list exactly the ticked entries.
//
// Dictionary: fuzz/dict/json.dict
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_rel_form_dialog.h"
#include "fuzz_target.h"
#include "marking/config_loader.h"
#include "marking/json.h"
#include "os/platform_error.h"
#include "marking/ribbon_settings.h"
#include "os/text.h"

using fuzzsupport::Check;
using os::Text;

namespace {

struct Loaded {
  Loaded() {
    form.writeFile = [](const Text&, const std::string&) {};
    form.removeFile = [](const Text&) {};
    form.markingStrRTFFileName = u"memory.rtf";
  }
  void Load(const marking::JsonNode& root) {
    marking::TConfigLoadTarget target{config, form, ribbon, [this](const Text&) { ++logged; }};
    marking::LoadConfigurationDocument(root, target);
  }

  // What a load fills, as one text.
  std::u16string Snapshot() const {
    std::u16string s = config.xMarkingName + u'|' + config.defaultMarkingXJSON + u'|' + form.xHeaderRelStrDel;
    auto list = [&s](const std::vector<Text>& l) {
      s += u"|" + os::Utf8ToText(std::to_string(l.size()));
      for (const Text& t : l) s += u'\x1f' + t;
    };
    for (int i = 0; i < form.rgClassifications.Count(); ++i) s += u'\x1e' + form.rgClassifications.Item(i);
    for (int i = 0; i < form.clbRelTo.Count(); ++i) s += u'\x1e' + form.clbRelTo.Item(i);
    for (int i = 0; i < form.clbRelGroup.Count(); ++i) s += u'\x1e' + form.clbRelGroup.Item(i);
    for (const auto* l : {&form.addClassStr, &form.transClasStr, &form.transClasStr2, &form.colorStr,
                          &form.xHeaderClassStr, &form.classLevel, &form.sensitivityLevelStr, &form.clbRelToHints,
                          &form.transRelStr, &form.transRelStr2, &form.xHeaderRelStr, &form.clbRelGroupHints,
                          &form.groupSelectXRel, &config.bannedFileTypes})
      list(*l);
    s += u"|" + os::Utf8ToText(std::to_string(form.relAs.size()));
    for (const auto& menu : ribbon.quick)
      for (const auto& b : menu) s += (b.visible ? u"|v" : u"|h") + b.caption + u'\x1f' + b.description;
    s += ribbon.adminGroupVisible ? u"|admin" : u"|-";
    s += ribbon.protectionControlsVisible ? u"|protection" : u"|-";
    return s;
  }

  marking::TConfiguration config;
  fuzzsupport::SilentUi ui;
  os::ManualClock clock;
  marking::TRelForm form{config, ui, clock};
  marking::RibbonSettings ribbon;
  int logged = 0;
};

// A person's action in the dialog; errors a person would see in a box are fine.
bool Try(marking::TRelForm& form, const std::u16string& command) {
  try {
    form.ConsoleCommand(command);
    return true;
  } catch (const os::PlatformError&) {
    return false;
  }
}

std::u16string Num(int n) { return os::Utf8ToText(std::to_string(n)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto root = marking::ParseBytes(bytes, marking::JsonParseMode::Strict);
  if (!root) return 0;

  Loaded once;
  once.Load(*root);
  const std::u16string first = once.Snapshot();
  once.Load(*root);
  Check(once.Snapshot() == first);

  auto& form = once.form;
  const int classes = std::min(form.rgClassifications.Count(), 8);
  for (int c = 0; c < classes; ++c) {
    if (!Try(form, u"class " + Num(c + 1))) continue;
    if (form.clbRelTo.Count() > 0) Try(form, u"rel " + Num(c % form.clbRelTo.Count() + 1));
    if (form.clbRelGroup.Count() > 0) Try(form, u"group " + Num(c % form.clbRelGroup.Count() + 1));
    if (form.rgClassifications.ItemIndex() < 0) continue;
    try {
      form.buildMarking();
    } catch (const os::PlatformError&) {
      continue;
    }
    auto record = marking::ParseString(form.xMarkingStr);
    Check(record.has_value());
    const marking::JsonNode* rel = record->Get(u"x-rel");
    Check(rel != nullptr && rel->IsArray());
    size_t ticked = 0;
    for (int j = 0; j < form.clbRelTo.Count(); ++j) ticked += form.clbRelTo.Checked(j) ? 1 : 0;
    Check(rel->Count() == ticked);
  }
  // The configured default marking, as new items get it.
  try {
    form.setRelFormFromXJSONStr(once.config.defaultMarkingXJSON);
  } catch (const os::PlatformError&) {
  }
  return 0;
}
