/*
 * Implements the shell's word splitter and the helpers that turn its words into checked values. A
 * CommandLine keeps one read position. Next, Rest and AtEnd advance it, and Peek puts it back.
 * Need, NeedRest and ToInt wrap those calls and turn a missing or malformed word into a
 * PlatformError, which the shell reports as an error line.
 */
#include "command_line.h"

#include "os/platform_error.h"

namespace host {

namespace {
char EscapeChar(char c) {
  switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return c;
  }
}
}  // namespace

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Only the four listed escapes are decoded. Any other backslash is kept with its next
    // character. A doubled backslash becomes one backslash and the character after it stays
    // literal: "a\\nb" gives a, backslash, n, b, not a line break.
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == 'r' || s[i + 1] == 't' || s[i + 1] == '\\')) {
      out.push_back(EscapeChar(s[++i]));
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

void CommandLine::SkipBlanks() {
  while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
}

bool CommandLine::AtEnd() {
  SkipBlanks();
  return pos_ >= line_.size();
}

std::optional<std::string> CommandLine::Next() {
  SkipBlanks();
  if (pos_ >= line_.size()) return std::nullopt;
  std::string word;
  if (line_[pos_] == '"') {
    ++pos_;
    while (pos_ < line_.size() && line_[pos_] != '"') {
      // Inside quotes every backslash pair goes through EscapeChar. So \" yields a quote without
      // ending the word, and an unknown escape such as \q keeps only the q.
      if (line_[pos_] == '\\' && pos_ + 1 < line_.size()) {
        word.push_back(EscapeChar(line_[pos_ + 1]));
        pos_ += 2;
      } else {
        word.push_back(line_[pos_++]);
      }
    }
    // An unclosed quote is not an error: the word simply runs to the end of the line.
    if (pos_ < line_.size()) ++pos_;  // closing quote
    return word;
  }
  while (pos_ < line_.size() && line_[pos_] != ' ' && line_[pos_] != '\t') word.push_back(line_[pos_++]);
  return word;
}

std::optional<std::string> CommandLine::Peek() {
  // The position is saved and restored, so a Peek followed by Next returns the same word twice.
  size_t keep = pos_;
  auto w = Next();
  pos_ = keep;
  return w;
}

std::string CommandLine::Rest() {
  SkipBlanks();
  if (pos_ >= line_.size()) return std::string();
  // Only the first quoted word is returned. Anything after its closing quote stays on the line for
  // later calls.
  if (line_[pos_] == '"') {
    auto w = Next();
    return w ? *w : std::string();
  }
  std::string rest = line_.substr(pos_);
  pos_ = line_.size();
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
  return Unescape(rest);
}

int ToInt(const std::string& s, const char* what) {
  try {
    size_t used = 0;
    int v = std::stoi(s, &used);
    // Rejects trailing characters that std::stoi skips. For "12x", stoi returns 12 with used = 2,
    // which is not 3, so the call fails. Out-of-range values and non-numbers throw inside stoi and
    // land in the same error.
    if (used == s.size()) return v;
  } catch (...) {
  }
  throw os::PlatformError(std::string("not a number for ") + what + ": \"" + s + "\"");
}

std::string Need(CommandLine& args, const char* what) {
  auto w = args.Next();
  if (!w) throw os::PlatformError(std::string("missing ") + what);
  return *w;
}

std::string NeedRest(CommandLine& args, const char* what) {
  if (args.AtEnd()) throw os::PlatformError(std::string("missing ") + what);
  return args.Rest();
}

}  // namespace host
