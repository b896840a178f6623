#pragma once
// The log (the application-data folder + "/Sentravale.log") and its on-screen tip.
// A line is: date, " ", time (the user's short-date and long-time forms), " - ", the text,
// CR LF; UTF-8; appended with one write, so lines of several host processes never mix.
#include <string>

#include "os/clock.h"
#include "os/text.h"

namespace marking {

using os::Text;

// The bytes of one log line.
std::string FormatLogLine(const os::LocalStamp& stamp, const Text& text);

// Appends one line. A log that cannot be written (no application-data folder, a full disk)
// answers false and never stops the caller.
bool WriteLog(const Text& text);

// WriteLog, then the tip window (when there is one) shows the text under the topic
// "Sentravale".
void LogAndNotify(const Text& text);

}  // namespace marking
