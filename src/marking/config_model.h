#pragma once
// The configuration model: the marking format, the configuration's version data and the
// settings the host code reads. Every value starts empty, false, 0, black or left and keeps
// its last loaded value until a later load replaces it. The per-entry lists live on the
// classification dialog (marking/rel_form.h).
#include <cstdint>
#include <vector>

#include "ui/color.h"
#include "ui/rich_text.h"
#include "os/text.h"

namespace marking {

using os::Text;
using ui::TColor;

using ui::TAlignment;
using ui::TFontStyle;
using ui::TFontStyles;

// The host application a record is made for; Outlook's records say "email".
enum class TApp { Outlook, Excel, PowerPoint, Word };

// The marking format: texts around each piece of a marking and five font groups.
struct TClassificationFormat {
  Text beforeClass;
  Text beforeClassEmail;
  Text beforeClassWord;
  Text beforeClassExcel;
  Text beforeClassPPT;
  Text afterClass;
  Text beforeAddClass;
  Text afterAddClass;
  Text beforeRelStr;
  Text betweenRelStr;
  Text afterRelStr;
  Text afterComplClass;
  bool requRelAs = false;
  Text beforeTransClass;
  Text afterTransClass;
  Text beforeTransRelStr;
  Text betweenTransRelStr;
  Text afterTransRelStr;
  Text afterTransComplClass;
  Text beforeTransClass2;
  Text afterTransClass2;
  Text beforeTransRelStr2;
  Text betweenTransRelStr2;
  Text afterTransRelStr2;
  Text afterTransComplClass2;
  Text afterMarking;  // never loaded: always empty

  Text beforeClassFont;
  int32_t beforeClassFontSize = 0;
  TColor beforeClassFontColor = 0;
  TFontStyles beforeClassFontStyle;
  TAlignment beforeClassAlignment = TAlignment::taLeftJustify;

  Text classFont;
  int32_t classFontSize = 0;
  TColor classFontColor = 0;
  TFontStyles classFontStyle;
  TAlignment classAlignment = TAlignment::taLeftJustify;

  Text relFont;
  int32_t relFontSize = 0;
  TColor relFontColor = 0;
  TFontStyles relFontStyle;
  TAlignment relAlignment = TAlignment::taLeftJustify;

  Text transFont;
  int32_t transFontSize = 0;
  TColor transFontColor = 0;
  TFontStyles transFontStyle;
  TAlignment transAlignment = TAlignment::taLeftJustify;

  Text trans2Font;  // the second translated line's group is never loaded
  int32_t trans2FontSize = 0;
  TColor trans2FontColor = 0;
  TFontStyles trans2FontStyle;
  TAlignment trans2Alignment = TAlignment::taLeftJustify;

  // The host word ("Outlook", "Word", "Excel" or "PowerPoint"), set before each composition.
  Text app;
};

// A view of one font group of the format (its five fields): keeps references to them, so the
// format must outlive it.
struct TFontGroupRef {
  Text& font;
  int32_t& size;
  TColor& color;
  TFontStyles& style;
  TAlignment& alignment;
};
struct TFontGroup {
  Text font;
  int32_t size = 0;
  TColor color = 0;
  TFontStyles style;
  TAlignment alignment = TAlignment::taLeftJustify;
};
enum class TFontGroupId { BeforeClass, Class, Rel, Trans, Trans2 };
TFontGroupRef FontGroup(TClassificationFormat& f, TFontGroupId id);
TFontGroup FontGroup(const TClassificationFormat& f, TFontGroupId id);

struct TVersionControl {
  Text date;
  Text time;
  Text version;
};

// Everything a configuration load decides outside the dialog's lists.
struct TConfiguration {
  TClassificationFormat classificationFormat;
  TVersionControl versionControl;

  bool useDefaultMarking = false;
  Text defaultMarkingXJSON;
  Text xMarkingName;
  std::vector<Text> bannedFileTypes;
  bool allowLowerAttachmentClassification = false;
  bool warnLowerAttachmentClassification = false;
  bool automaticallyEncryptAllAttachments = false;
  bool markSubject = false;
  bool markSubjectWithRealName = false;
  bool setSensitivityLevel = false;
  bool wordAddToHeader = false;
  bool wordAddToFooter = false;
  bool wordEnforceMarking = false;
  bool excelAddToHeader = false;
  bool excelAddToFooter = false;
  bool excelEnforceMarking = false;
  bool powerPointEnforceMarking = false;
  bool allowEncryption = false;
  bool requiresTranslatedLabel = false;
  bool requiresTranslatedLabel2 = false;
};

}  // namespace marking
