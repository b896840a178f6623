/*
 * Turns a classification format and the dialog's choice into marking pieces, then into formatted
 * text. ComposePieces builds the raw pieces. MarkingPieceList tags each piece with its font group
 * after replacing <BR> and normalising line breaks. RenderMarking walks that list in its fixed
 * order onto a canvas and collects the same text as plain text.
 */
#include "marking/marking_compose.h"

namespace marking {

// A match needs all four characters present (i + 3 < size): "a<bR>b" gives "a\rb", while a
// trailing "<br" without '>' is copied unchanged.
Text ReplaceBR(const Text& s) {
  Text out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] == u'<' && i + 3 < s.size() && (s[i + 1] == u'B' || s[i + 1] == u'b') &&
        (s[i + 2] == u'R' || s[i + 2] == u'r') && s[i + 3] == u'>') {
      out += u'\r';
      i += 4;
    } else {
      out += s[i++];
    }
  }
  return out;
}

Text NormaliseLineBreaks(const Text& s) {
  Text out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    // A CR swallows one LF straight after it, so "a\r\nb\nc" gives "a\rb\rc", while "\n\r" gives
    // two CRs.
    if (c == u'\r') {
      out += u'\r';
      if (i + 1 < s.size() && s[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      out += u'\r';
    } else {
      out += c;
    }
  }
  return out;
}

TMarkingPieces ComposePieces(const TClassificationFormat& f, const TClassChoice& cls,
                             const std::vector<TReleaseChoice>& ticked) {
  TMarkingPieces p;
  // The host app picks the opening text; with any other app only beforeClass opens the marking.
  if (f.app == u"Outlook")
    p.bcs = f.beforeClassEmail;
  else if (f.app == u"Word")
    p.bcs = f.beforeClassWord;
  else if (f.app == u"Excel")
    p.bcs = f.beforeClassExcel;
  else if (f.app == u"PowerPoint")
    p.bcs = f.beforeClassPPT;
  p.bcs += f.beforeClass;

  p.cs = cls.caption + f.afterClass;
  if (!cls.addClass.empty()) p.acs = f.beforeAddClass + cls.addClass + f.afterAddClass;
  Text t1 = f.beforeTransClass + cls.trans + f.afterTransClass;
  Text t2 = f.beforeTransClass2 + cls.trans2 + f.afterTransClass2;
  p.co = cls.color;
  p.cs += p.acs;

  Text r = f.beforeRelStr, tr = f.beforeTransRelStr, tr2 = f.beforeTransRelStr2;
  // Each entry leaves its separator behind, and the trailing one is cut below. With requRelAs an
  // entry also brings its "as" text, then closes with afterRelStr and reopens with beforeRelStr.
  for (const TReleaseChoice& e : ticked) {
    if (!f.requRelAs)
      r += e.caption + f.betweenRelStr;
    else
      r += e.caption + f.betweenRelStr + e.as + f.afterRelStr + f.beforeRelStr;
    tr += e.trans + f.betweenTransRelStr;
    tr2 += e.trans2 + f.betweenTransRelStr2;
  }
  // With nothing ticked only the opening text remains, and that counts as no release part.
  if (r == f.beforeRelStr) r.clear();
  if (tr == f.beforeTransRelStr) tr.clear();
  if (tr2 == f.beforeTransRelStr2) tr2.clear();

  // Cuts n trailing characters, never below empty. With beforeRelStr "REL TO ", betweenRelStr ", "
  // and entries A and B, "REL TO A, B, " is cut by 2 to "REL TO A, B".
  auto cut = [](Text& s, size_t n) { s.resize(s.size() > n ? s.size() - n : 0); };
  if (!r.empty()) {
    if (!f.requRelAs)
      cut(r, f.betweenRelStr.size());
    else
      cut(r, f.afterRelStr.size() + f.beforeRelStr.size());
  }
  if (!tr.empty()) cut(tr, f.betweenTransRelStr.size());
  if (!tr2.empty()) cut(tr2, f.betweenTransRelStr2.size());

  // The translated lines get release parts only when the release piece is non-empty; otherwise
  // each holds the class translation alone.
  if (!r.empty()) {
    p.rs = r + f.afterRelStr;
    p.ts = t1 + tr + f.afterTransRelStr;
    p.ts2 = t2 + tr2 + f.afterTransRelStr2;
  } else {
    p.ts = t1;
    p.ts2 = t2;
  }
  return p;
}

namespace {

Text Piece(const Text& s) { return NormaliseLineBreaks(ReplaceBR(s)); }

bool IsEmptyMarking(const Text& classPiece) {
  Text cs = Piece(classPiece);
  return cs.empty() || cs == u"\r";
}

}  // namespace

std::vector<TFormattedPiece> MarkingPieceList(const TClassificationFormat&, bool requiresTranslatedLabel,
                                              bool requiresTranslatedLabel2, const TMarkingPieces& p) {
  // Order matters: RenderMarking reads entries 0 to 2 as opening, class and release, and entries 3
  // and 4 as the translated lines.
  return {
      {Piece(p.bcs), TFontGroupId::BeforeClass},
      {Piece(p.cs), TFontGroupId::Class},
      {Piece(p.rs), TFontGroupId::Rel},
      {requiresTranslatedLabel ? Piece(p.ts) : Text(), TFontGroupId::Trans},
      {requiresTranslatedLabel2 ? Piece(p.ts2) : Text(), TFontGroupId::Trans2},
  };
}

Text RenderMarking(const TClassificationFormat& f, bool requiresTranslatedLabel, bool requiresTranslatedLabel2,
                   const TMarkingPieces& p, IMarkingCanvas& canvas) {
  canvas.Clear(f.beforeClassFont, f.beforeClassFontSize);
  Text plain;
  auto charFormat = [&](TFontGroupId id) {
    // A group colour of 0 falls back to the classification's colour.
    TFontGroup g = FontGroup(f, id);
    // A group left unset (no font name, size 0) is shown in the base font.
    TCharFormat cf{g.font.empty() ? f.beforeClassFont : g.font, g.size == 0 ? f.beforeClassFontSize : g.size,
                   g.color == 0 ? p.co : g.color, g.style};
    canvas.SetCharFormat(cf);
  };
  auto insert = [&](const Text& s) {
    canvas.Insert(s);
    plain += s;
  };
  auto pieces = MarkingPieceList(f, requiresTranslatedLabel, requiresTranslatedLabel2, p);
  // Opening, class and release pieces: format and alignment first, then the text.
  for (int k = 0; k < 3; ++k) {
    const TFormattedPiece& piece = pieces[k];
    // Only the release piece is skipped when empty; the opening and class pieces are inserted even
    // when empty.
    if (k == 2 && piece.text.empty()) continue;
    charFormat(piece.group);
    canvas.SetAlignment(FontGroup(f, piece.group).alignment);
    insert(piece.text);
  }
  // Translated lines: text first, then the alignment, then the closing text.
  const Text closing[2] = {Piece(f.afterTransComplClass), Piece(f.afterTransComplClass2)};
  for (int k = 3; k < 5; ++k) {
    const TFormattedPiece& piece = pieces[k];
    if (piece.text.empty()) continue;
    charFormat(piece.group);
    insert(piece.text);
    // Alignment is set after the text, so it lands on the paragraph where the translated text
    // ended, before the closing text goes in.
    canvas.SetAlignment(FontGroup(f, piece.group).alignment);
    insert(closing[k - 3]);
  }
  // These closing texts keep the character format the last piece set.
  insert(Piece(f.afterMarking));
  insert(Piece(f.afterComplClass));

  // The test runs after rendering, so an empty class piece, or one that is a single CR, leaves the
  // canvas filled and then cleared.
  if (IsEmptyMarking(p.cs)) {
    canvas.Clear(f.beforeClassFont, f.beforeClassFontSize);
    return Text();
  }
  return plain;
}

void TRichEditCanvas::Clear(const Text& baseFont, int32_t baseSize) {
  re_.SetBaseFont(baseFont.empty() ? Text(u"Tahoma") : baseFont, baseSize > 0 ? baseSize : 8);
  re_.Clear();
}

bool SaveWithRetry(const std::function<bool()>& attempt, const std::function<void(uint32_t)>& wait) {
  // No wait follows the last attempt, so 19 attempts make at most 18 waits, 900 ms in all.
  for (int n = 1; n <= kRTFSaveAttempts; ++n) {
    if (attempt()) return true;
    if (n < kRTFSaveAttempts) wait(kRTFSaveDelayMs);
  }
  return false;
}

}  // namespace marking
