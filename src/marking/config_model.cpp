/*
 * Maps a font-group id to the five fields of that group in a marking format. One overload returns
 * live references for writing; the other returns a copied value for reading.
 */
#include "marking/config_model.h"

namespace marking {

TFontGroupRef FontGroup(TClassificationFormat& f, TFontGroupId id) {
  switch (id) {
    case TFontGroupId::BeforeClass:
      return {f.beforeClassFont, f.beforeClassFontSize, f.beforeClassFontColor, f.beforeClassFontStyle,
              f.beforeClassAlignment};
    case TFontGroupId::Class:
      return {f.classFont, f.classFontSize, f.classFontColor, f.classFontStyle, f.classAlignment};
    case TFontGroupId::Rel:
      return {f.relFont, f.relFontSize, f.relFontColor, f.relFontStyle, f.relAlignment};
    case TFontGroupId::Trans:
      return {f.transFont, f.transFontSize, f.transFontColor, f.transFontStyle, f.transAlignment};
    case TFontGroupId::Trans2:
      // Trans2 breaks out of the switch to the shared return. Any value outside the enumeration
      // also ends there, so both get the second translated line's group.
      break;
  }
  return {f.trans2Font, f.trans2FontSize, f.trans2FontColor, f.trans2FontStyle, f.trans2Alignment};
}

TFontGroup FontGroup(const TClassificationFormat& f, TFontGroupId id) {
  // The const_cast only lets the reference overload be reused. The five fields are copied out at
  // once and never written.
  TFontGroupRef r = FontGroup(const_cast<TClassificationFormat&>(f), id);
  return {r.font, r.size, r.color, r.style, r.alignment};
}

}  // namespace marking
