#include "addin/text_marking_parser.h"

namespace addin {
namespace {

constexpr std::u16string_view kPrefixBlank = u"ZENTH: //";
constexpr std::u16string_view kPrefixTight = u"ZENTH://";
constexpr std::u16string_view kReleaseIntro = u"REL TO ";

// Leading and trailing blanks and control characters removed.
Text TrimLabel(const Text& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

// The index of the first list line equal to label ignoring case; -1 for none. An empty label
// is a label too: it finds a line that is empty.
int FindLabel(const std::vector<Text>& list, const Text& label) {
  for (size_t i = 0; i < list.size(); ++i)
    if (os::SameTextIgnoreCase(list[i], label)) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool SplitTextMarking(const Text& text, TTextMarkingParts& parts) {
  parts = TTextMarkingParts{};
  size_t prefixLen = kPrefixBlank.size();
  size_t at = text.find(kPrefixBlank);
  if (at == Text::npos) {
    at = text.find(kPrefixTight);
    prefixLen = kPrefixTight.size();
  }
  if (at == Text::npos) return false;

  const size_t cr = text.find(u'\r', at);
  // A marking line counts only when a carriage return ends it (and, counting from 1, that
  // return is not among the first nine characters of the text).
  if (cr == Text::npos || cr + 1 < 10) return false;
  const size_t bodyStart = at + prefixLen;
  if (cr < bodyStart) return false;
  const Text body = text.substr(bodyStart, cr - bodyStart);

  const size_t headEnd = body.find(u"//");
  const Text head = headEnd == Text::npos ? Text() : body.substr(0, headEnd);
  const size_t blank = head.find(u' ');
  parts.classLabel = blank == Text::npos ? head : head.substr(blank + 1);
  if (head.empty()) return false;

  const size_t rel = body.find(kReleaseIntro);
  if (rel != Text::npos) {
    parts.hasReleasePart = true;
    const Text list = body.substr(rel + kReleaseIntro.size());
    size_t start = 0;
    for (;;) {
      const size_t comma = list.find(u',', start);
      parts.releaseLabels.push_back(TrimLabel(list.substr(start, comma == Text::npos ? Text::npos : comma - start)));
      if (comma == Text::npos) break;
      start = comma + 1;
    }
  }
  return true;
}

Text ParseTextMarking(marking::TRelForm& relForm, const Text& text) {
  TTextMarkingParts parts;
  if (!SplitTextMarking(text, parts)) return Text();

  const int cls = FindLabel(relForm.transClasStr, parts.classLabel);
  if (cls < 0 || cls >= static_cast<int>(relForm.xHeaderClassStr.size()) || cls >= relForm.rgClassifications.Count())
    return Text();
  const Text classCode = relForm.xHeaderClassStr[static_cast<size_t>(cls)];

  Text codes;
  for (const Text& label : parts.releaseLabels) {
    const int e = FindLabel(relForm.transRelStr, label);
    if (e < 0 || e >= static_cast<int>(relForm.xHeaderRelStr.size())) continue;
    codes += relForm.xHeaderRelStr[static_cast<size_t>(e)];
    codes += relForm.xHeaderRelStrDel;
  }
  if (!codes.empty() && codes.size() >= relForm.xHeaderRelStrDel.size())
    codes.resize(codes.size() - relForm.xHeaderRelStrDel.size());

  relForm.setRelForm(classCode, codes);
  return relForm.getXJSONStrFromRelForm();
}

}  // namespace addin
