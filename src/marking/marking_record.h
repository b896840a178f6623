#pragma once
// The marking record: a one-line JSON object naming the classification and the release
// entries by their header codes, and the host application it was made for, e.g.
//   {"type": "Normal",   "x-class": "S",   "x-rel":   ["A", "B"],  "app": "email"}
// The helpers here build and split the texts; the dialog (marking/rel_form.h) applies them
// to its choice.
#include <optional>
#include <vector>

#include "marking/config_model.h"

namespace marking {

// The fixed pieces of a written record.
inline constexpr char16_t kRecordHead[] = u"{\"type\": \"Normal\",   \"x-class\": \"";
inline constexpr char16_t kRecordRel[] = u"\",   \"x-rel\":   [";
inline constexpr char16_t kRecordApp[] = u"],  \"app\": \"";
inline constexpr char16_t kRecordTail[] = u"\"}";

// A code as it stands between the quotes of a record. Codes without a double quote, a
// backslash or a control character come out unchanged; those characters are escaped so the
// record stays valid JSON.
Text EscapeRecordCode(const Text& code);

// The release list of a record: each code in double quotes, joined by ", ".
Text RelCodesToXJSON(const std::vector<Text>& codes);

// The whole record for a classification code, the ticked entries' codes and an application
// word ("email", "Word", "Excel", "PowerPoint" or empty).
Text BuildXJSONRecord(const Text& classCode, const std::vector<Text>& relCodes, const Text& appWord);

// The application word of a host word: "Outlook" gives "email", "Word", "Excel" and
// "PowerPoint" give themselves, anything else the empty text.
Text AppWordOfHost(const Text& hostWord);
// The application word of a TApp.
Text AppWordOf(TApp app);
// The host word that a record's application word sets, if any ("email" -> "Outlook").
std::optional<Text> HostOfAppWord(const Text& appWord);

// Splits a delimiter-joined code list: each code is the text up to the next occurrence of
// the whole delimiter; a trailing delimiter adds no code. An empty delimiter (or one that
// never occurs) makes the whole text one code; the empty text has no codes.
std::vector<Text> SplitCodes(const Text& text, const Text& delimiter);

}  // namespace marking
