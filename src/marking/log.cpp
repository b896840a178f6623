/*
 * Formats log lines, appends them to the application-data log and passes them on to the tip
 * window; a failed write answers false instead of throwing.
 */
#include "marking/log.h"

#include <exception>

#include "marking/balloon.h"
#include "marking/special_folders.h"
#include "os/files.h"
#include "os/machine.h"

namespace marking {

std::string FormatLogLine(const os::LocalStamp& stamp, const Text& text) {
  return stamp.date + " " + stamp.time + " - " + os::TextToUtf8(text) + "\r\n";
}

bool WriteLog(const Text& text) {
  try {
    auto path = os::PathFromText(AppDataFileName(u"Sentravale.log"));
    os::AppendLine(path, FormatLogLine(os::Machine().LocalTime().Now(), text));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void LogAndNotify(const Text& text) {
  // The tip still shows when the write failed.
  WriteLog(text);
  if (Balloon) Balloon->showTip(u"Sentravale", text);
}

}  // namespace marking
