/*
 * Supplies a dialog test bed: a user interface that records what it shows, a configuration
 * document, a strict JSON parsing helper, and a fixture that owns the dialog with its
 * dependencies. The dialog writes its formatted-marking file through the fixture's writeFile. That
 * writer counts attempts, can fail on demand, and keeps the bytes in a map keyed by path, so tests
 * read the file back with Rtf. Load passes a parsed document to the configuration loader and
 * collects the loader's messages in log. Tests then drive the dialog and inspect the ticked
 * entries, the boxes and the errors.
 */
#pragma once
// A small configuration and a recording user interface for the dialog, record, composition
// and loader tests.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "marking/config_loader.h"
#include "marking/json.h"
#include "marking/rel_form.h"
#include "os/clock.h"
#include "ui/controls/user_action.h"
#include "marking/ribbon_settings.h"
#include "ui/user_interface.h"

namespace marking::testing {

using os::Text;
using os::TextToUtf8;
using os::Utf8ToText;

// Records every box; answers with the first button of the set unless told otherwise. A modal
// form is driven by the test's driver function.
class RecordingUi : public ui::UserInterface {
 public:
  // One shown box: its text in UTF-8, with its kind and its button set.
  struct Box {
    std::string text;
    ui::MsgKind kind;
    ui::MsgButtons buttons;
  };
  std::vector<Box> boxes;
  std::vector<std::string> errors;
  // Runs inside ShowModal to play the user's part; without it, a modal form ends as Cancel.
  std::function<void(ui::IModalForm&)> driver;

  ui::MsgButton MessageDlg(const Text& text, ui::MsgKind kind, ui::MsgButtons buttons) override {
    boxes.push_back({TextToUtf8(text), kind, buttons});
    // With no scripted answer, the reply is always the first button of the set.
    return ui::ButtonsOf(buttons).front();
  }
  // Recorded as an information box with an OK button.
  void ShowMessage(const Text& text) override { boxes.push_back({TextToUtf8(text), ui::MsgKind::Information, ui::MsgButtons::OK}); }
  // Accepts the default text unchanged.
  Text InputBox(const Text&, const Text&, const Text& def) override { return def; }
  // Reports that no password was given.
  bool InputPassword(const Text&, const Text&, Text&) override { return false; }
  ui::ModalResult ShowModal(ui::IModalForm& form) override {
    // The result is reset before OnShow, so a result left from an earlier showing cannot leak
    // through.
    form.modalResult = ui::ModalResult::None;
    form.OnShow();
    if (driver) driver(form);
    // A driver that sets no result closes the form as Cancel.
    if (form.modalResult == ui::ModalResult::None) form.modalResult = ui::ModalResult::Cancel;
    return form.modalResult;
  }
  // Never supplies a file name.
  bool PromptForFileName(const Text&, bool, Text&) override { return false; }
  // Error boxes go to their own list, not to boxes.
  void ErrorBox(const Text& text) override { errors.push_back(TextToUtf8(text)); }
};

// A configuration with three classifications, six release entries and three groups.
inline std::string FixtureConfigJson() {
  // Holds values of unusual shapes: enabled given as a string, colours as names and as hex texts,
  // two entries sharing one x-rel, a code containing a quote, a backslash and a CR, a group that
  // names an unknown entry, an empty group, and a null and a "yes" where flags are expected.
  return R"json({
  "sentravale_control": {"admin_mode": true, "use_default_marking": true,
    "default_marking": "{\"type\": \"Normal\",   \"x-class\": \"R\",   \"x-rel\":   [\"a1\"],  \"app\": \"email\"}"},
  "classifications": [
    {"real": "UNCLASSIFIED", "descr": "public", "color": "clGreen", "enabled": true, "additional": "",
     "trans": "NC", "trans2": "NC2", "x-class": "U", "class-level": "1", "sensitivity": "0"},
    {"real": "RESTRICTED", "descr": "careful", "color": "$000080FF", "enabled": "false", "additional": "",
     "trans": "DR", "trans2": "DR2", "x-class": "R", "class-level": "2", "sensitivity": "1"},
    {"real": "SECRET", "descr": "need to know", "color": "clRed", "enabled": false, "additional": "NOFORN",
     "trans": "SD", "trans2": "SD2", "x-class": "S", "class-level": "3", "sensitivity": "3"}
  ],
  "classification_formatting": {
    "beforeClassificationEmail": "MAIL ", "beforeClassificationWord": "DOC ", "beforeClassification": "",
    "afterClassification": "", "beforeAdditionalClassification": " (", "afterAdditionalClassification": ")",
    "beforeReleaseStrings": " REL TO ", "betweenReleaseStrings": ", ", "afterReleaseStrings": "",
    "afterCompletedClass": "", "requiresRelAs": false,
    "requiresTranslatedLabel": true,
    "beforeTranslatedClassification": "<br>T: ", "afterTranslatedClassification": "",
    "beforeTranslatedReleaseStrings": " / ", "betweenTranslatedReleaseStrings": ",",
    "afterTranslatedReleaseStrings": ".", "afterTranslatedCompletedClass": "",
    "requiresTranslatedLabel2": false,
    "formatBeforeClassification": {"font": "Arial", "fontSize": 10, "fontColor": "", "paragraphAlignment": "center", "fontStyle": ["bold"]},
    "formatClassification": {"font": "Arial", "fontSize": 12, "fontColor": "", "paragraphAlignment": "center", "fontStyle": ["bold", "underline"]},
    "formatReleaseMarking": {"font": "Arial", "fontSize": 10, "fontColor": "$00404040", "paragraphAlignment": "center", "fontStyle": []},
    "formatTranslation": {"font": "Courier New", "fontSize": 8, "fontColor": "clGray", "paragraphAlignment": "left", "fontStyle": ["italic"]}
  },
  "quickSelect": [
    {"display": "UNCLASSIFIED", "marking": "{\"x-class\": \"U\"}"},
    {"display": "SECRET REL", "marking": "{\"x-class\": \"S\", \"x-rel\": [\"a1\"]}"},
    {"display": "RESTRICTED", "marking": "{\"x-class\": \"R\"}"}
  ],
  "x_header_config": {"xMarkingName": "xTestMarking", "xReleaseCodeDelimiter": ";"},
  "release_markings": [
    {"real": "ALPHA", "descr": "first", "trans": "al", "trans2": "al2", "x-rel": "a1"},
    {"real": "BRAVO", "descr": "second", "trans": "br", "trans2": "br2", "x-rel": "b1"},
    {"real": "USA", "descr": "United States", "trans": "us", "trans2": "us2", "x-rel": "US"},
    {"real": "USMIL", "descr": "US forces", "trans": "usm", "trans2": "usm2", "x-rel": "US"},
    {"real": "AUSTRALIA", "descr": "Australia", "trans": "au", "trans2": "au2", "x-rel": "AUS"},
    {"real": "QUOTE", "descr": "odd code", "trans": "q", "trans2": "q2", "x-rel": "q\"1\\\r"}
  ],
  "release_groups": [
    {"display": "AU-US", "descr": "two", "group": ["USA", "AUSTRALIA"]},
    {"display": "NONE", "descr": "nothing", "group": ["ZULU"]},
    {"display": "EMPTY", "descr": "no names", "group": []}
  ],
  "outlook_control": {"banned_filetypes": [".exe", ".Js"], "allowLowerAttachmentClassification": true,
    "warnLowerAttachmentClassification": 0, "automaticallyEncryptAllAttachments": "yes", "markSubject": true,
    "markSubjectWithRealName": null, "setSensitivityLevel": 1},
  "word_document_control": {"addToHeader": true, "addToFooter": false, "enforceMarking": true},
  "excel_control": {"addToHeader": false, "addToFooter": true, "enforceMarking": true},
  "powerPoint_control": {"enforceMarking": true, "posLeft": 10, "posTop": 10},
  "version_control": {"date": "2026-12-01", "time": "09:00", "versionNumber": "7.1", "signature": "x"},
  "crypto_control": {"allowEncryption": true}
})json";
}

inline JsonNode ParseOrDie(const std::string& utf8) {
  JsonParseError err;
  // Parses in strict mode. A failure is reported with its message and position, and the empty node
  // returned lets the test carry on.
  auto node = ParseString(Utf8ToText(utf8), JsonParseMode::Strict, &err);
  EXPECT_TRUE(node.has_value()) << err.message << " at " << err.position;
  return node ? std::move(*node) : JsonNode();
}

// The dialog with its model, a recording interface, a manual clock, a ribbon and a log, with
// the formatted-marking file kept in memory.
struct DialogFixture {
  TConfiguration config;
  RecordingUi ui;
  os::ManualClock clock;
  // Declared after config, ui and clock, so those are constructed before the form that refers to
  // them.
  TRelForm form{config, ui, clock};
  marking::RibbonSettings ribbon;
  std::vector<std::string> log;
  std::map<Text, std::string> files;
  // Counts every attempt, failed ones included.
  int writes = 0;
  std::function<bool()> failWrite;  // true: this write attempt fails

  DialogFixture() {
    form.markingStrRTFFileName = u"/appdata/SentravaleTmp.rtf";
    form.writeFile = [this](const Text& path, const std::string& bytes) {
      ++writes;
      // A failing attempt throws before storing anything, so the earlier bytes stay in place.
      if (failWrite && failWrite()) throw os::PlatformError("file is locked");
      files[path] = bytes;
    };
    // Removing a path that is not there changes nothing.
    form.removeFile = [this](const Text& path) { files.erase(path); };
  }

  void Load(const JsonNode& root) {
    // Each loader message is kept, in UTF-8, in log.
    TConfigLoadTarget target{config, form, ribbon, [this](const Text& t) { log.push_back(TextToUtf8(t)); }};
    LoadConfigurationDocument(root, target);
  }
  void Load(const std::string& json) { Load(ParseOrDie(json)); }

  // Returns the indices of the ticked release entries, in list order.
  std::vector<int> Ticked() const {
    std::vector<int> out;
    for (int j = 0; j < form.clbRelTo.Count(); ++j)
      if (form.clbRelTo.Checked(j)) out.push_back(j);
    return out;
  }
  std::string Rtf() const {
    auto it = files.find(form.markingStrRTFFileName);
    // Empty when no file was written or the file was removed.
    return it == files.end() ? std::string() : it->second;
  }
};

}  // namespace marking::testing
