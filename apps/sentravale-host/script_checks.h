#pragma once
// The checks of a script: "expect" lines compare what the hosts and the add-in show with what
// the script says; every check is reported under the step it belongs to, and a failed one
// makes the program's exit status 1 (HostShell::Expect reads the line, this unit keeps the
// tally and compares the texts).
#include <ostream>
#include <string>
#include <vector>

#include "command_line.h"

namespace host {

// The tally of a script's checks, step by step. Keeps a reference to the stream it reports
// to, which must outlive it.
class ScriptChecks {
 public:
  explicit ScriptChecks(std::ostream& out) : out_(out) {}

  // Reports one check ("check ok: WHAT" or "CHECK FAILED: WHAT") and counts it.
  void Check(bool ok, const std::string& what);
  // Ends the running step and begins the step titled title.
  void BeginStep(const std::string& title);
  // Ends the running step (prints its verdict).
  void FinishStep();
  // Ends the running step and prints the counts and the failed steps.
  void PrintSummary();
  int Failed() const { return failed_; }

 private:
  std::ostream& out_;
  int passed_ = 0, failed_ = 0;
  std::string step_;
  int stepFailures_ = 0;
  std::vector<std::string> failedSteps_;
};

// Compares actual by the comparison the next words of args name: is TEXT, contains TEXT,
// lacks TEXT, startswith TEXT, empty, notempty or occurs N TEXT. Line breaks of any kind
// compare equal. Appends what was compared to what; an unknown comparison fails
// (PlatformError).
bool CompareText(CommandLine& args, const std::string& actual, std::string& what);

// Line breaks of every kind as LF, so checks compare texts as a person reads them.
std::string Lf(std::string s);
// A text on one line, line breaks shown as "\r" / "\n".
std::string OneLine(const std::string& s);

// What "help expect" shows.
extern const char kExpectHelp[];

}  // namespace host
