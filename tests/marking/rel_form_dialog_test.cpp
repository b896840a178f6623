// The classification dialog as a person uses it: groups, filter, Select All, Insert, hints.
#include "marking_fixture.h"
#include "ui/console_ui.h"
#include "ui/rtf.h"

#include <sstream>

namespace marking {
namespace {

using testing::DialogFixture;
using os::TextToUtf8;
using os::Utf8ToText;

// Each test starts from a DialogFixture loaded with the fixture configuration and the host set to
// Outlook. Anything the dialog reports through the user error handler is collected in shownErrors
// instead of being shown.
class RelFormDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    f.Load(testing::FixtureConfigJson());
    // The Outlook host is why the records composed below carry "email" as their app word.
    f.config.classificationFormat.app = u"Outlook";
  }
  // Returns one enabled flag per release entry, with index j standing for clbRelTo item j, so each
  // filter's effect is checked as one whole list.
  std::vector<bool> EnabledEntries() const {
    std::vector<bool> out;
    for (int j = 0; j < form.clbRelTo.Count(); ++j) out.push_back(form.clbRelTo.ItemEnabled(j));
    return out;
  }
  DialogFixture f;
  // Members are built in declaration order, so f exists before this reference to its form is
  // bound.
  TRelForm& form = f.form;
  std::vector<std::string> shownErrors;
  // Declared after shownErrors, so the vector exists before the handler that appends to it is
  // installed. The handler stays in force for the whole test.
  ui::ScopedUserErrorHandler errorBox{[this](const std::exception& e) { shownErrors.push_back(e.what()); }};
};

TEST_F(RelFormDialog, CreatedWithItsCaptionAndControls) {
  // A fixture that never loads a configuration keeps the dialog as built; the loaded form below is
  // compared against it.
  DialogFixture fresh;
  EXPECT_EQ(TextToUtf8(fresh.form.Caption), " Sentravale v6.3");
  EXPECT_EQ(fresh.form.eSelectRelTo.MaxLength, 10);
  EXPECT_EQ(fresh.form.btnInsert.modalResult, ui::ModalResult::OK);
  EXPECT_EQ(fresh.form.btnCancel.modalResult, ui::ModalResult::Cancel);
  EXPECT_TRUE(fresh.form.Version1.Visible);
  EXPECT_EQ(fresh.form.BorderStyle, TFormBorderStyle::bsSizeable);
  // The load narrowed the window to the classification box.
  EXPECT_EQ(form.BorderStyle, TFormBorderStyle::bsSingle);
  EXPECT_EQ(form.Width, 241);
  EXPECT_EQ(form.Height, 470);
  EXPECT_FALSE(form.Version1.Visible);
}

TEST_F(RelFormDialog, ClickingAClassificationComposesTheMarking) {
  form.rgClassifications.UserClick(0);
  // Classification 0 alone gives the UNCLASSIFIED text with no release part and an empty x-rel
  // list.
  EXPECT_EQ(TextToUtf8(form.markingStr), "MAIL UNCLASSIFIED\rT: NC");
  EXPECT_EQ(TextToUtf8(form.xMarkingStr), R"({"type": "Normal",   "x-class": "U",   "x-rel":   [],  "app": "email"})");
  // Entries 0 and 4 (codes a1 and AUS) add their names in list order, their short forms al and au
  // after the slash, and their codes to the record.
  form.clbRelTo.UserToggle(0);
  form.clbRelTo.UserToggle(4);
  EXPECT_EQ(TextToUtf8(form.markingStr), "MAIL UNCLASSIFIED REL TO ALPHA, AUSTRALIA\rT: NC / al,au.");
  EXPECT_EQ(TextToUtf8(form.xMarkingStr),
            R"({"type": "Normal",   "x-class": "U",   "x-rel":   ["a1", "AUS"],  "app": "email"})");
  // Ticking from code composes nothing.
  form.clbRelTo.SetChecked(1, true);
  // Entry 1 is now ticked, yet BRAVO is absent, because only a user toggle triggers composition.
  EXPECT_EQ(TextToUtf8(form.markingStr), "MAIL UNCLASSIFIED REL TO ALPHA, AUSTRALIA\rT: NC / al,au.");
}

TEST_F(RelFormDialog, ReleaseGroupTicksItsEntriesAndActsOnce) {
  form.rgClassifications.SetItemIndex(0);
  form.clbRelGroup.UserToggle(0);
  EXPECT_EQ(f.Ticked(), (std::vector<int>{2, 3, 4}));  // USA and USMIL share the code US
  // Exactly one information box is raised for the group, not one per ticked entry.
  ASSERT_EQ(f.ui.boxes.size(), 1u);
  EXPECT_EQ(f.ui.boxes[0].text, "Release Group AU-US has been added.");
  EXPECT_EQ(f.ui.boxes[0].kind, ui::MsgKind::Information);
  EXPECT_EQ(f.ui.boxes[0].buttons, ui::MsgButtons::OK);
  // The group tick is cleared after acting, so the group list works as a trigger and a second
  // toggle acts again.
  EXPECT_FALSE(form.clbRelGroup.Checked(0));
  EXPECT_EQ(TextToUtf8(form.markingStr), "MAIL UNCLASSIFIED REL TO USA, USMIL, AUSTRALIA\rT: NC / us,usm,au.");
  // Ticking it again keeps the entries ticked.
  form.clbRelGroup.UserToggle(0);
  EXPECT_EQ(f.Ticked(), (std::vector<int>{2, 3, 4}));
  // A group whose names match nothing ticks nothing and still says so.
  form.clbRelGroup.UserToggle(1);
  EXPECT_EQ(f.Ticked(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(f.ui.boxes.back().text, "Release Group NONE has been added.");
  // The unmatched group raises no error through the error handler.
  EXPECT_TRUE(shownErrors.empty());
}

TEST_F(RelFormDialog, GroupCodesTickDisabledEntriesToo) {
  form.rgClassifications.SetItemIndex(0);
  form.eSelectRelTo.UserType(u"al");  // only ALPHA and AUSTRALIA stay enabled
  EXPECT_EQ(EnabledEntries(), (std::vector<bool>{true, false, false, false, true, false}));
  // Group 0 ticks entries 2 and 3 even though the filter disabled them.
  form.clbRelGroup.UserToggle(0);
  EXPECT_EQ(f.Ticked(), (std::vector<int>{2, 3, 4}));
  // The composition emptied the filter: every entry is enabled again.
  EXPECT_EQ(TextToUtf8(form.eSelectRelTo.GetText()), "");
  EXPECT_EQ(EnabledEntries(), std::vector<bool>(6, true));
}

TEST_F(RelFormDialog, FilterEnablesMatchesAndEnterCyclesThroughPrefixes) {
  form.eSelectRelTo.UserType(u"us");
  // An entry is enabled when it holds the typed text anywhere, ignoring case, so AUSTRALIA counts
  // as a match.
  EXPECT_EQ(EnabledEntries(), (std::vector<bool>{false, false, true, true, true, false}));
  EXPECT_EQ(form.clbRelTo.ItemIndex(), 2);  // USA: begins with "us"
  // searchIndexRelTo follows the selected match and is -1 when nothing matches, as checked below.
  EXPECT_EQ(form.searchIndexRelTo, 2);
  // Key 13, Enter, moves to the next entry that begins with the text.
  form.eSelectRelTo.UserKeyPress(13);
  EXPECT_EQ(form.clbRelTo.ItemIndex(), 3);  // USMIL
  form.eSelectRelTo.UserKeyPress(13);
  EXPECT_EQ(form.clbRelTo.ItemIndex(), 2);  // wraps past AUSTRALIA, which only holds "US"
  // Cycling with Enter leaves the typed text as it was.
  EXPECT_EQ(TextToUtf8(form.eSelectRelTo.GetText()), "us");
  // Any other key starts the search again at the first entry.
  form.eSelectRelTo.UserKeyPress(u'm');
  EXPECT_EQ(form.clbRelTo.ItemIndex(), 3);
  EXPECT_EQ(EnabledEntries(), (std::vector<bool>{false, false, false, true, false, false}));
  form.eSelectRelTo.UserType(u"xyz");
  // No entry holds "xyz", so nothing is selected.
  EXPECT_EQ(form.clbRelTo.ItemIndex(), -1);
  EXPECT_EQ(form.searchIndexRelTo, -1);
  EXPECT_TRUE(f.Ticked().empty());  // the search ticks nothing
}

TEST_F(RelFormDialog, SelectAllTicksEveryEntryAndComposes) {
  // Index 1 is RESTRICTED. The "BR" filter disables most entries, yet Select All below ticks all
  // six.
  form.rgClassifications.SetItemIndex(1);
  form.eSelectRelTo.UserType(u"BR");
  form.btnSelectAll.UserClick();
  EXPECT_EQ(f.Ticked(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_NE(TextToUtf8(form.markingStr).find("REL TO ALPHA, BRAVO, USA, USMIL, AUSTRALIA, QUOTE"), std::string::npos);
  // A second click unticks every entry again.
  form.btnSelectAll.UserClick();
  EXPECT_TRUE(f.Ticked().empty());
  // Grayed: the ticks stay, the marking is still composed.
  form.clbRelTo.SetChecked(1, true);
  // With AllowGrayed set, moving to the grayed state keeps the single tick on entry 1 and composes
  // a marking from it.
  form.btnSelectAll.AllowGrayed = true;
  form.btnSelectAll.SetState(ui::TCheckBoxState::cbGrayed);
  EXPECT_EQ(f.Ticked(), std::vector<int>{1});
  EXPECT_EQ(TextToUtf8(form.markingStr), "MAIL RESTRICTED REL TO BRAVO\rT: DR / br.");
}

TEST_F(RelFormDialog, InsertClosesWithOkAndDoubleClickStaysOpen) {
  // The record selects SECRET (index 2) and ticks the b1 entry before the dialog opens.
  form.setRelFormFromXJSONStr(u"{\"x-class\": \"S\", \"x-rel\": [\"b1\"]}");
  // The driver runs while ShowModal is open and plays the user's clicks.
  f.ui.driver = [&](ui::IModalForm&) {
    form.reOutput.UserDblClick();
    // A double click on the preview leaves the dialog open.
    EXPECT_EQ(form.modalResult, ui::ModalResult::None);
    // Clearing the fixture's files shows that the second double click writes the RTF again.
    f.files.clear();
    form.reOutput.UserDblClick();
    EXPECT_FALSE(f.Rtf().empty());  // rewritten by the double click
    form.btnInsert.UserClick();
  };
  EXPECT_EQ(form.ShowModal(), ui::ModalResult::OK);
  EXPECT_EQ(TextToUtf8(form.markingStr), "MAIL SECRET (NOFORN) REL TO BRAVO\rT: SD / br.");
  EXPECT_EQ(TextToUtf8(form.xMarkingStr), R"({"type": "Normal",   "x-class": "S",   "x-rel":   ["b1"],  "app": "email"})");
  // Cancel keeps the choice.
  f.ui.driver = [&](ui::IModalForm&) { form.btnCancel.UserClick(); };
  EXPECT_EQ(form.ShowModal(), ui::ModalResult::Cancel);
  // Cancel leaves classification 2 selected.
  EXPECT_EQ(form.rgClassifications.ItemIndex(), 2);
}

TEST_F(RelFormDialog, AnErrorInInsertKeepsTheDialogOpen) {
  form.rgClassifications.SetItemIndex(0);
  f.ui.driver = [&](ui::IModalForm&) {
    // An unusable colour name makes Insert fail. The failure goes to the error handler and the
    // dialog stays open; restoring a valid colour then lets the second Insert close it.
    form.colorStr[0] = u"no colour";
    form.btnInsert.UserClick();
    EXPECT_EQ(form.modalResult, ui::ModalResult::None);
    ASSERT_EQ(shownErrors.size(), 1u);
    form.colorStr[0] = u"clGreen";
    form.btnInsert.UserClick();
  };
  EXPECT_EQ(form.ShowModal(), ui::ModalResult::OK);
  // Only the first Insert reported an error.
  EXPECT_EQ(shownErrors.size(), 1u);
}

TEST_F(RelFormDialog, AnErrorWhileShowingReachesTheCaller) {
  // With no classification selected, the failure propagates out of ShowModal as an exception.
  form.rgClassifications.SetItemIndex(-1);
  EXPECT_THROW(form.ShowModal(), std::exception);
}

TEST_F(RelFormDialog, HintsFollowThePointer) {
  // Pressing over entry 4 sets the list hint to that entry's description. Each press re-shows the
  // hint, and ShownAgain counts the re-shows.
  form.clbRelTo.UserMouseDown(4);
  EXPECT_EQ(TextToUtf8(form.clbRelTo.Hint), "Australia");
  EXPECT_EQ(form.hints.ShownAgain(), 1);
  form.clbRelGroup.UserMouseDown(1);
  EXPECT_EQ(TextToUtf8(form.clbRelGroup.Hint), "nothing");
  EXPECT_EQ(form.hints.ShownAgain(), 2);
  // Index -1, a press over no entry, clears the hint.
  form.clbRelTo.UserMouseDown(-1);
  EXPECT_EQ(TextToUtf8(form.clbRelTo.Hint), "");
  // Each classification button carries its own hint, with ShowHint on.
  EXPECT_EQ(TextToUtf8(form.rgClassifications.Button(2).Hint), "need to know");
  EXPECT_TRUE(form.rgClassifications.Button(2).ShowHint);
}

TEST_F(RelFormDialog, VersionBoxAndPreviewHeight) {
  DialogFixture fresh;
  // The box lists these fields in the order version, date, time.
  fresh.config.versionControl = {u"2026-12-01", u"09:00", u"7.1"};
  fresh.form.Version1.UserClick();
  ASSERT_EQ(fresh.ui.boxes.size(), 1u);
  EXPECT_EQ(fresh.ui.boxes[0].text,
            "Sentravale Version Information:\r   Sentravale v6.3\r   Config File Version: 7.1\r"
            "   Config File Date: 2026-12-01\r   Config File Time: 09:00");
  EXPECT_EQ(fresh.ui.boxes[0].buttons, ui::MsgButtons::OKCancel);
  form.rgClassifications.SetItemIndex(0);  // two lines
  // The preview is sized to its content plus 5; for two lines this exceeds 15.
  EXPECT_EQ(form.reOutput.Height, form.reOutput.ContentHeight() + 5);
  EXPECT_GT(form.reOutput.Height, 15);
}

}  // namespace
}  // namespace marking

namespace marking {
namespace {

TEST(RelFormConsole, APersonAtTheConsolePicksAndInserts) {
  testing::DialogFixture f;
  f.Load(testing::FixtureConfigJson());
  // Fed one per read: a refused rel, an out-of-range class, a non-numeric class and a disabled
  // class, an unknown word, then a valid choice, a preview and ok.
  std::deque<std::string> lines = {"rel 1", "class 9", "class x", "class 3", "frobnicate", "class 1", "preview", "ok"};
  std::ostringstream out;
  ui::ConsoleUi console(
      [&]() -> std::optional<std::string> {
        if (lines.empty()) return std::nullopt;
        std::string l = lines.front();
        lines.pop_front();
        return l;
      },
      out);
  TRelForm form(f.config, console, f.clock);
  // The fixture's file hooks and RTF file name are copied, so the preview writes go through the
  // fixture.
  form.writeFile = f.form.writeFile;
  form.removeFile = f.form.removeFile;
  form.markingStrRTFFileName = f.form.markingStrRTFFileName;
  // The configuration is loaded into this form here, because Load on the fixture targets the
  // fixture's own form.
  TConfigLoadTarget target{f.config, form, f.ribbon, nullptr};
  LoadConfigurationDocument(testing::ParseOrDie(testing::FixtureConfigJson()), target);
  // Set after loading, so the composed marking uses Outlook's host word.
  f.config.classificationFormat.app = u"Outlook";
  EXPECT_EQ(form.ShowModal(), ui::ModalResult::OK);
  EXPECT_EQ(os::TextToUtf8(form.markingStr), "MAIL UNCLASSIFIED\rT: NC");
  const std::string shown = out.str();
  // The classification list is printed with disabled entries marked.
  EXPECT_NE(shown.find("(*) 3 SECRET  [disabled]"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("RELEASABLE TO"), std::string::npos);  // outside the narrowed window
  // Each command the dialog does not take is answered with what to do instead.
  for (const char* answer :
       {"The release boxes are hidden once a configuration is loaded; release entries come from the quick-select "
        "buttons and stored markings.\nCommands: class N, preview, insert, cancel",
        "There is no classification \"9\": type class 1 to class 3.",
        "There is no classification \"x\": type class 1 to class 3.", "Classification 3 (SECRET) is disabled.",
        "Unknown command. Commands: class N, preview, insert, cancel"})
    EXPECT_NE(shown.find(answer), std::string::npos) << answer << "\n" << shown;
  // The input "ok" closed the dialog with OK, yet no prompt offers ok and cancel as quoted
  // choices.
  EXPECT_EQ(shown.find("\"ok\" / \"cancel\""), std::string::npos) << shown;
}

TEST(RelFormConsole, WithoutAConfigurationTheRefusalsSaySo) {
  testing::DialogFixture f;
  // With nothing loaded, "class 1" is not taken as a command, and its refusal names the missing
  // configuration.
  EXPECT_FALSE(f.form.ConsoleCommand(u"class 1"));
  EXPECT_EQ(f.form.ConsoleRefusal(u"class 1"), u"There is no classification to choose: no configuration is loaded.");
  // The release boxes are shown then, so their commands are no refusal of that kind.
  EXPECT_EQ(f.form.ConsoleRefusal(u"bogus"),
            u"Unknown command. Commands: class N, rel N, group N, filter TEXT, enter, selectall, preview, insert, "
            u"cancel");
}

}  // namespace
}  // namespace marking
