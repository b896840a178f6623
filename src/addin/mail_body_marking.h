#pragma once
// The marking of an Outlook item: a block of formatted text at the top of its body, found
// again with a wildcard search of the body's Word editor, and (when configured) a bracketed
// classification in front of its subject.
#include "os/text.h"
#include "office/outlook/word_editor.h"

namespace addin {

using os::Text;
struct TModuleState;

// Number of times c occurs in text.
int CountChar(const Text& text, char16_t c);

// Text with every character that the wildcard search reads as an operator ("\", "*", "?",
// "@", "<", ">", "[", "]", "{", "}", "(", ")", "!", "^") preceded by "\", so it is found as
// written.
Text EscapeWildcardText(const Text& text);

// The wildcard pattern that finds a marking text: LF removed, one CR appended, escaped. A
// text longer than 250 characters is searched as its first 125 characters, "*" and its last
// 126; the two ends are shortened further where escaping would push the pattern past what
// the search accepts (255 characters). The empty text (nothing left after removing LF) has
// no pattern: the empty text is answered.
Text MarkingFindPattern(const Text& text);

// Searches the selection (see office::WordFind::Execute) for the marking text, matching
// case, and with replace set replaces the first occurrence. An empty marking text is never
// searched: the answer is false and nothing changes.
bool FindReplaceInRange(office::WordSelection& selection, const Text& text, const Text& replacement, bool replace);

// The marking search window for a marking text: the selection of the document's first window
// moved to the start of the body and extended over the first (number of CR in the text) + 2
// paragraphs. Answers that selection.
office::WordSelection& SelectMarkingSearchWindow(office::WordEditorDocument& doc, const Text& markingText);

// The subject with the prefix "[" + name + "] ": an earlier bracketed prefix (the first "["
// up to the first "] " after it) is removed, then one leading blank, and the new prefix is
// put in front.
Text SubjectWithPrefix(const Text& subject, const Text& name);

// The name of the marking header: the configured marking name, or "xMarkingName" when the
// configuration leaves it empty.
Text MarkingHeaderName(const TModuleState& state);

// The subject prefix name of a record, as the subject writer puts it and the send check
// compares it: with markSubjectWithRealName the caption of the record's own classification
// (else of the first classification with the record's class level), otherwise (and when
// there is no such classification) the record's x-class.
Text SubjectPrefixName(TModuleState& state, const Text& record);

// Replaces the marking of the active inspector's item by the one of its next record: the
// marking text of the current record is removed from the top of the body (searched only
// when it is not empty), the formatted marking of the next record is inserted at the start
// of the body, the next record becomes the current one and, with markSubject, the subject
// gets its prefix. A read-only body is never changed, and neither is anything when the next
// record is empty or names a classification no longer configured. The new marking is
// composed before the old one is removed; when its formatted-marking file cannot be written
// an error is raised and the body keeps its marking.
void AddMarker2Mail_Word(TModuleState& state);

}  // namespace addin
