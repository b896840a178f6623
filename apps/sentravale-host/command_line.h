#pragma once
// Splitting a command line of the host program's shell into words. Words are separated by
// blanks; a word in double quotes may hold blanks and the escapes \n (line break), \r, \t,
// \" and \\. Rest() gives everything after the words taken so far: a quoted remainder is
// unquoted, anything else is taken as it stands (escapes included).
#include <optional>
#include <string>

namespace host {

class CommandLine {
 public:
  explicit CommandLine(std::string line) : line_(std::move(line)) {}
  // The next word, or nothing at the end of the line.
  std::optional<std::string> Next();
  // The next word without taking it.
  std::optional<std::string> Peek();
  // The rest of the line (see above); empty at the end.
  std::string Rest();
  bool AtEnd();

 private:
  void SkipBlanks();
  std::string line_;
  size_t pos_ = 0;
};

// Escapes of an unquoted text (\n, \r, \t, \\) turned into their characters.
std::string Unescape(const std::string& s);

// The next word; at the end of the line fails (PlatformError "missing WHAT").
std::string Need(CommandLine& args, const char* what);
// The rest of the line (see Rest()); an empty rest fails as Need does.
std::string NeedRest(CommandLine& args, const char* what);
// A whole decimal number; anything else fails (PlatformError "not a number for WHAT").
int ToInt(const std::string& s, const char* what);

}  // namespace host
