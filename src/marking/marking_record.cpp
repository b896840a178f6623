/*
 * Builds marking records by joining fixed text pieces with escaped codes, without going through a
 * JSON node. Also maps host words to application words and back, and splits delimiter-joined code
 * lists.
 */
#include "marking/marking_record.h"

namespace marking {

namespace {
const char16_t kHex[] = u"0123456789abcdef";
}

Text EscapeRecordCode(const Text& code) {
  Text out;
  out.reserve(code.size());
  for (char16_t c : code) {
    switch (c) {
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      case u'\b': out += u"\\b"; break;
      case u'\t': out += u"\\t"; break;
      case u'\n': out += u"\\n"; break;
      case u'\f': out += u"\\f"; break;
      case u'\r': out += u"\\r"; break;
      default:
        if (c < 0x20) {
          out += u"\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out;
}

Text RelCodesToXJSON(const std::vector<Text>& codes) {
  Text out;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) out += u", ";
    out += u'"';
    out += EscapeRecordCode(codes[i]);
    out += u'"';
  }
  return out;
}

Text BuildXJSONRecord(const Text& classCode, const std::vector<Text>& relCodes, const Text& appWord) {
  // The spacing comes from the fixed pieces, so it differs from the compact text a JSON node would
  // give.
  Text out = kRecordHead;
  out += EscapeRecordCode(classCode);
  out += kRecordRel;
  out += RelCodesToXJSON(relCodes);
  out += kRecordApp;
  out += EscapeRecordCode(appWord);
  out += kRecordTail;
  return out;
}

Text AppWordOfHost(const Text& hostWord) {
  if (hostWord == u"Outlook") return u"email";
  if (hostWord == u"Word" || hostWord == u"Excel" || hostWord == u"PowerPoint") return hostWord;
  return Text();
}

Text AppWordOf(TApp app) {
  switch (app) {
    case TApp::Outlook: return u"email";
    case TApp::Excel: return u"Excel";
    case TApp::PowerPoint: return u"PowerPoint";
    case TApp::Word: return u"Word";
  }
  // Reached only for a value outside the four named ones.
  return Text();
}

std::optional<Text> HostOfAppWord(const Text& appWord) {
  if (appWord == u"email") return Text(u"Outlook");
  if (appWord == u"Word" || appWord == u"Excel" || appWord == u"PowerPoint") return appWord;
  return std::nullopt;
}

std::vector<Text> SplitCodes(const Text& text, const Text& delimiter) {
  std::vector<Text> codes;
  if (text.empty()) return codes;
  if (delimiter.empty()) {
    codes.push_back(text);
    return codes;
  }
  size_t start = 0;
  // Empty codes between adjacent delimiters are kept: "A;;B" with ";" gives A, an empty code and
  // B, while "A;" gives only A because the loop stops at the end.
  while (start < text.size()) {
    size_t at = text.find(delimiter, start);
    if (at == Text::npos) {
      codes.push_back(text.substr(start));
      break;
    }
    codes.push_back(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  return codes;
}

}  // namespace marking
