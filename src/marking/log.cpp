#include "marking/log.h"

#include <exception>

#include "marking/balloon.h"
#include "marking/special_folders.h"
#include "os/files.h"
#include "os/machine.h"

namespace marking {

std::string FormatLogLine(const platform::LocalStamp& stamp, const Text& text) {
  return stamp.date + " " + stamp.time + " - " + platform::TextToUtf8(text) + "\r\n";
}

bool WriteLog(const Text& text) {
  try {
    auto path = platform::PathFromText(AppDataFileName(u"Sentravale.log"));
    platform::AppendLine(path, FormatLogLine(platform::Machine().LocalTime().Now(), text));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void LogAndNotify(const Text& text) {
  WriteLog(text);
  if (Balloon) Balloon->showTip(u"Sentravale", text);
}

}  // namespace marking
