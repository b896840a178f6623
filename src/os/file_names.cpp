#include "os/file_names.h"

namespace os {

Text UpperFileExt(const Text& fileName) {
  const size_t dot = fileName.find_last_of(u'.');
  const size_t sep = fileName.find_last_of(u"/\\");
  if (dot == Text::npos || (sep != Text::npos && sep > dot)) return Text();
  return UpperCase(fileName.substr(dot));
}

}  // namespace os
