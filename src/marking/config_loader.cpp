/*
 * Applies a verified configuration document to the load target, section by section.
 * LoadConfiguration fetches and verifies the document, then passes it to
 * LoadConfigurationDocument. That function clears the lists the sections append to and runs each
 * section's reader, in a fixed order, through Step. A reader throws on a missing section, an
 * element that is no object, a bad colour or a missing required list. Step catches the error and
 * logs that section's message, and the later sections still run; fields the failed reader had
 * already set keep their new values. release_markings reads requRelAs, which
 * classification_formatting sets, so the order of the steps matters.
 */
#include "marking/config_loader.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "marking/config_fetch.h"
#include "marking/config_keys.h"
#include "marking/log.h"
#include "marking/rel_form.h"
#include "marking/special_folders.h"
#include "ui/color.h"

namespace marking {

namespace {

// Ends a section's step; the step's message is logged by the caller.
struct SectionError : std::runtime_error {
  // The exception's own text is never shown, because Step logs the section's message instead.
  SectionError() : std::runtime_error("configuration section") {}
};

// array chooses which kind is required; a node of the other kind is treated like a missing
// section.
const JsonNode& Section(const JsonNode& root, std::u16string_view name, bool array) {
  const JsonNode* s = root.Get(name);
  if (s == nullptr || (array ? !s->IsArray() : !s->IsObject())) throw SectionError();
  return *s;
}

const JsonNode& ObjectElement(const JsonNode& e) {
  if (!e.IsObject()) throw SectionError();
  return e;
}

std::vector<Text> RequiredList(const JsonNode& object, std::u16string_view key) {
  std::optional<std::vector<Text>> list = ReadListKey(object, key);
  if (!list) throw SectionError();
  return std::move(*list);
}

// Out-of-range values are clamped rather than truncated: 5000000000 gives 2147483647.
int32_t ReadInt32Key(const JsonNode& object, std::u16string_view key) {
  int64_t v = ReadIntegerKey(object, key);
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// ---- sections ----

void ReadSentravaleControl(const JsonNode& root, TConfigLoadTarget& t) {
  const JsonNode& s = Section(root, u"sentravale_control", false);
  t.ribbon.adminGroupVisible = ReadFlagKey(s, u"admin_mode");
  t.config.useDefaultMarking = ReadFlagKey(s, u"use_default_marking");
  t.config.defaultMarkingXJSON = ReadTextKey(s, u"default_marking");
  (void)ReadTextKey(s, u"form_Layout");  // accepted without effect
  // This is reached whenever the section is an object, because the reads above fall back instead
  // of throwing.
  t.relForm.NarrowToClassificationBox();
}

void ReadClassifications(const JsonNode& root, TConfigLoadTarget& t) {
  // A throw inside the loop keeps the elements already added and skips the selection after the
  // loop.
  const JsonNode& s = Section(root, u"classifications", true);
  TRelForm& f = t.relForm;
  for (const JsonNode& element : s.Elements()) {
    const JsonNode& e = ObjectElement(element);
    // A colour that is no colour ends the step before the element is added, so the items
    // and the classification lists keep the same length.
    TColor color = 0;
    if (!ui::TryStringToColor(ReadTextKey(e, u"color"), color)) throw SectionError();
    // Once the colour has parsed, the reads below fall back instead of throwing. The item and all
    // seven parallel lists therefore gain one entry together.
    f.rgClassifications.AddItem(ReadTextKey(e, u"real"));
    // The button just added is the last one.
    ui::TRadioButtonState& button = f.rgClassifications.Button(f.rgClassifications.Count() - 1);
    button.Hint = ReadTextKey(e, u"descr");
    button.ShowHint = true;
    button.FontColor = color;
    button.Enabled = ReadFlagKey(e, u"enabled");
    f.addClassStr.push_back(ReadTextKey(e, u"additional"));
    f.transClasStr.push_back(ReadTextKey(e, u"trans"));
    f.transClasStr2.push_back(ReadTextKey(e, u"trans2"));
    f.colorStr.push_back(ReadTextKey(e, u"color"));
    f.xHeaderClassStr.push_back(ReadTextKey(e, u"x-class"));
    f.classLevel.push_back(ReadTextKey(e, u"class-level"));
    f.sensitivityLevelStr.push_back(ReadTextKey(e, u"sensitivity"));
  }
  // Like a person's click, selecting the last classification composes a marking.
  f.rgClassifications.SetItemIndex(f.rgClassifications.Count() - 1);
}

void ReadFontGroup(const JsonNode& formatting, std::u16string_view key, TFontGroupRef g) {
  const JsonNode* o = formatting.Get(key);
  // A missing group ends the whole classification_formatting step, and the groups after it keep
  // their earlier values.
  if (o == nullptr || !o->IsObject()) throw SectionError();
  g.font = ReadTextKey(*o, u"font");
  g.size = ReadInt32Key(*o, u"fontSize");
  Text color = ReadTextKey(*o, u"fontColor");
  // A missing or empty colour means black; only a non-empty text that is no colour throws.
  if (color.empty()) color = u"0x000000";
  if (!ui::TryStringToColor(color, g.color)) throw SectionError();
  Text align = ReadTextKey(*o, u"paragraphAlignment");
  // Any other text, the empty one included, means left alignment.
  g.alignment = align == u"right"    ? TAlignment::taRightJustify
                : align == u"center" ? TAlignment::taCenter
                                     : TAlignment::taLeftJustify;
  // The style set is cleared before the required fontStyle list is read, so styles from an earlier
  // load do not build up. Names that are not recognised are ignored.
  g.style.Clear();
  for (const Text& style : RequiredList(*o, u"fontStyle")) {
    if (style == u"bold") g.style.Include(TFontStyle::fsBold);
    if (style == u"italic") g.style.Include(TFontStyle::fsItalic);
    if (style == u"underline") g.style.Include(TFontStyle::fsUnderline);
    if (style == u"strikeout") g.style.Include(TFontStyle::fsStrikeOut);
  }
}

void ReadClassificationFormatting(const JsonNode& root, TConfigLoadTarget& t) {
  const JsonNode& s = Section(root, u"classification_formatting", false);
  TClassificationFormat& f = t.config.classificationFormat;
  f.beforeClass = ReadTextKey(s, u"beforeClassification");
  f.beforeClassEmail = ReadTextKey(s, u"beforeClassificationEmail");
  f.beforeClassWord = ReadTextKey(s, u"beforeClassificationWord");
  f.beforeClassPPT = ReadTextKey(s, u"beforeClassificationPPT");
  f.beforeClassExcel = ReadTextKey(s, u"beforeClassificationExcel");
  f.afterClass = ReadTextKey(s, u"afterClassification");
  f.beforeAddClass = ReadTextKey(s, u"beforeAdditionalClassification");
  f.afterAddClass = ReadTextKey(s, u"afterAdditionalClassification");
  f.beforeRelStr = ReadTextKey(s, u"beforeReleaseStrings");
  f.betweenRelStr = ReadTextKey(s, u"betweenReleaseStrings");
  f.afterRelStr = ReadTextKey(s, u"afterReleaseStrings");
  f.afterComplClass = ReadTextKey(s, u"afterCompletedClass");
  f.requRelAs = ReadFlagKey(s, u"requiresRelAs");
  t.config.requiresTranslatedLabel = ReadFlagKey(s, u"requiresTranslatedLabel");
  f.beforeTransClass = ReadTextKey(s, u"beforeTranslatedClassification");
  f.afterTransClass = ReadTextKey(s, u"afterTranslatedClassification");
  f.beforeTransRelStr = ReadTextKey(s, u"beforeTranslatedReleaseStrings");
  f.betweenTransRelStr = ReadTextKey(s, u"betweenTranslatedReleaseStrings");
  f.afterTransRelStr = ReadTextKey(s, u"afterTranslatedReleaseStrings");
  f.afterTransComplClass = ReadTextKey(s, u"afterTranslatedCompletedClass");
  t.config.requiresTranslatedLabel2 = ReadFlagKey(s, u"requiresTranslatedLabel2");
  f.beforeTransClass2 = ReadTextKey(s, u"beforeTranslatedClassification2");
  f.afterTransClass2 = ReadTextKey(s, u"afterTranslatedClassification2");
  f.beforeTransRelStr2 = ReadTextKey(s, u"beforeTranslatedReleaseStrings2");
  f.betweenTransRelStr2 = ReadTextKey(s, u"betweenTranslatedReleaseStrings2");
  f.afterTransRelStr2 = ReadTextKey(s, u"afterTranslatedReleaseStrings2");
  f.afterTransComplClass2 = ReadTextKey(s, u"afterTranslatedCompletedClass2");
  // The groups are read in this order, so a bad formatBeforeClassification leaves the other three
  // groups untouched.
  ReadFontGroup(s, u"formatBeforeClassification", FontGroup(f, TFontGroupId::BeforeClass));
  ReadFontGroup(s, u"formatClassification", FontGroup(f, TFontGroupId::Class));
  ReadFontGroup(s, u"formatReleaseMarking", FontGroup(f, TFontGroupId::Rel));
  ReadFontGroup(s, u"formatTranslation", FontGroup(f, TFontGroupId::Trans));
}

void ReadQuickSelect(const JsonNode& root, TConfigLoadTarget& t) {
  const JsonNode& s = Section(root, u"quickSelect", true);
  int i = 0;
  for (const JsonNode& element : s.Elements()) {
    // i counts from 1. The limit is checked before ObjectElement, so elements beyond the last
    // button are ignored even when they are not objects.
    if (++i > kQuickSelectButtons) break;
    const JsonNode& e = ObjectElement(element);
    const Text display = ReadTextKey(e, u"display");
    const Text marking = ReadTextKey(e, u"marking");
    // The same button number gets the same caption and marking in every menu.
    for (QuickSelectMenu menu : kAllQuickSelectMenus) {
      RibbonSettings::QuickButton& b = t.ribbon.Quick(menu, i);
      b.visible = true;
      b.tag = i;
      b.caption = display;
      b.description = marking;
    }
  }
}

void ReadXHeaderConfig(const JsonNode& root, TConfigLoadTarget& t) {
  const JsonNode& s = Section(root, u"x_header_config", false);
  t.config.xMarkingName = ReadTextKey(s, u"xMarkingName");
  // An empty or missing name falls back to the text "xMarkingName".
  if (t.config.xMarkingName.empty()) t.config.xMarkingName = u"xMarkingName";
  t.relForm.xHeaderRelStrDel = ReadTextKey(s, u"xReleaseCodeDelimiter");
}

void ReadReleaseMarkings(const JsonNode& root, TConfigLoadTarget& t) {
  const JsonNode& s = Section(root, u"release_markings", true);
  TRelForm& f = t.relForm;
  // This value comes from the classification_formatting step. If that step failed before reading
  // requiresRelAs, the value from the earlier load stays in effect.
  const bool requRelAs = t.config.classificationFormat.requRelAs;
  for (const JsonNode& element : s.Elements()) {
    const JsonNode& e = ObjectElement(element);
    const Text caption = ReadTextKey(e, u"real");
    f.clbRelTo.AddItem(caption);
    f.clbRelToHints.push_back(ReadTextKey(e, u"descr"));
    f.transRelStr.push_back(ReadTextKey(e, u"trans"));
    f.transRelStr2.push_back(ReadTextKey(e, u"trans2"));
    f.xHeaderRelStr.push_back(ReadTextKey(e, u"x-rel"));
    f.relAs.push_back(TRelAsLine{caption, {}});
    // The relAs line is pushed before the required "as" list is read. A missing list therefore
    // ends the step with all lists the same length, and this element's "as" left empty.
    if (requRelAs) f.relAs.back().as = RequiredList(e, u"as");
  }
}

void ReadReleaseGroups(const JsonNode& root, TConfigLoadTarget& t) {
  const JsonNode& s = Section(root, u"release_groups", true);
  TRelForm& f = t.relForm;
  // The caption index is built once, from the release markings the previous step loaded.
  const TRelForm::TCaptionIndex captions = f.ReleaseCaptionIndex();
  for (const JsonNode& element : s.Elements()) {
    const JsonNode& e = ObjectElement(element);
    f.clbRelGroup.AddItem(ReadTextKey(e, u"display"));
    f.clbRelGroupHints.push_back(ReadTextKey(e, u"descr"));
    // An empty entry is pushed first, so a throw while building the codes still leaves
    // groupSelectXRel as long as clbRelGroup.
    f.groupSelectXRel.push_back(Text());
    f.groupSelectXRel.back() = f.GroupCodeList(RequiredList(e, u"group"), captions);
  }
}

void ReadOutlookControl(const JsonNode& root, TConfigLoadTarget& t) {
  const JsonNode& s = Section(root, u"outlook_control", false);
  TConfiguration& c = t.config;
  // The required list comes first. When it is missing, the step ends before any flag below is
  // read, and those flags keep their earlier values.
  for (const Text& type : RequiredList(s, u"banned_filetypes")) c.bannedFileTypes.push_back(os::UpperCase(type));
  (void)ReadFlagKey(s, u"allowLowerClassification");  // accepted without effect
  (void)ReadFlagKey(s, u"warnLowerClassification");   // accepted without effect
  c.allowLowerAttachmentClassification = ReadFlagKey(s, u"allowLowerAttachmentClassification");
  c.warnLowerAttachmentClassification = ReadFlagKey(s, u"warnLowerAttachmentClassification");
  c.automaticallyEncryptAllAttachments = ReadFlagKey(s, u"automaticallyEncryptAllAttachments");
  c.markSubject = ReadFlagKey(s, u"markSubject");
  c.markSubjectWithRealName = ReadFlagKey(s, u"markSubjectWithRealName");
  c.setSensitivityLevel = ReadFlagKey(s, u"setSensitivityLevel");
}

void ReadWordControl(const JsonNode& root, TConfigLoadTarget& t) {
  const JsonNode& s = Section(root, u"word_document_control", false);
  t.config.wordAddToHeader = ReadFlagKey(s, u"addToHeader");
  t.config.wordAddToFooter = ReadFlagKey(s, u"addToFooter");
  t.config.wordEnforceMarking = ReadFlagKey(s, u"enforceMarking");
}

void ReadExcelControl(const JsonNode& root, TConfigLoadTarget& t) {
  const JsonNode& s = Section(root, u"excel_control", false);
  t.config.excelAddToHeader = ReadFlagKey(s, u"addToHeader");
  t.config.excelAddToFooter = ReadFlagKey(s, u"addToFooter");
  t.config.excelEnforceMarking = ReadFlagKey(s, u"enforceMarking");
}

void ReadPowerPointControl(const JsonNode& root, TConfigLoadTarget& t) {
  const JsonNode& s = Section(root, u"powerPoint_control", false);
  t.config.powerPointEnforceMarking = ReadFlagKey(s, u"enforceMarking");
  (void)ReadIntegerKey(s, u"posLeft");  // accepted without effect
  (void)ReadIntegerKey(s, u"posTop");
}

void ReadVersionControl(const JsonNode& root, TConfigLoadTarget& t) {
  const JsonNode& s = Section(root, u"version_control", false);
  t.config.versionControl.date = ReadTextKey(s, u"date");
  t.config.versionControl.time = ReadTextKey(s, u"time");
  t.config.versionControl.version = ReadTextKey(s, u"versionNumber");
}

void ReadCryptoControl(const JsonNode& root, TConfigLoadTarget& t) {
  const JsonNode& s = Section(root, u"crypto_control", false);
  t.config.allowEncryption = ReadFlagKey(s, u"allowEncryption");
  // The ribbon's protection controls follow the encryption flag.
  t.ribbon.protectionControlsVisible = t.config.allowEncryption;
}

// Runs one section's step: any error ends the step and logs the section's message.
void Step(const JsonNode& root, TConfigLoadTarget& t, const char16_t* messageName,
          void (*read)(const JsonNode&, TConfigLoadTarget&)) {
  // Any std::exception ends the step, not only SectionError.
  try {
    read(root, t);
  } catch (const std::exception&) {
    const Text message = SectionErrorMessage(messageName);
    // The target's own callback, when set, takes the place of the global log and tip.
    if (t.logAndNotify)
      t.logAndNotify(message);
    else
      LogAndNotify(message);
  }
}

}  // namespace

// For "quickSelect" the message reads: ERROR - Configuration File has not defined the
// "quickSelect" section.
Text SectionErrorMessage(const Text& messageName) {
  return u"ERROR - Configuration File has not defined the \"" + messageName + u"\" section";
}

bool LoadConfiguration(TConfigLoadTarget& target) {
  const Text localPath = AppDataFileName(kConfigFileName);
  JsonNode document;
  // On failure the target is left as it was; the fetch has already reported the error.
  if (!FetchConfiguration(localPath, &document)) return false;
  LoadConfigurationDocument(document, target);
  return true;
}

void LoadConfigurationDocument(const JsonNode& root, TConfigLoadTarget& t) {
  // The classifications are cleared before the first step, so a failed classifications step leaves
  // only the elements it read.
  t.relForm.ClearClassifications();
  Step(root, t, u"sentravale_control", ReadSentravaleControl);
  Step(root, t, u"classifications", ReadClassifications);
  Step(root, t, u"classification_formatting", ReadClassificationFormatting);

  // Every quick button is hidden first, so buttons beyond a shorter list, or all of them when the
  // section fails, stay hidden.
  for (QuickSelectMenu menu : kAllQuickSelectMenus)
    for (int i = 1; i <= kQuickSelectButtons; ++i) t.ribbon.Quick(menu, i).visible = false;
  Step(root, t, u"quickSelect", ReadQuickSelect);

  Step(root, t, u"x_header_config", ReadXHeaderConfig);

  // Cleared here, so the release markings hold only what this load reads.
  t.relForm.ClearReleaseEntries();
  Step(root, t, u"release_markings", ReadReleaseMarkings);

  // Cleared after the release markings step and before the groups are read, so the groups never
  // keep entries from an earlier load.
  t.relForm.ClearReleaseGroups();
  Step(root, t, u"release_groups", ReadReleaseGroups);

  // The list step appends, so it is emptied first.
  t.config.bannedFileTypes.clear();
  Step(root, t, u"outlook_control", ReadOutlookControl);

  Step(root, t, u"word_document_control", ReadWordControl);
  Step(root, t, u"excel_document_control", ReadExcelControl);
  Step(root, t, u"powerPoint_document_control", ReadPowerPointControl);
  Step(root, t, u"version_control", ReadVersionControl);
  Step(root, t, u"crypto_control", ReadCryptoControl);
}

}  // namespace marking
