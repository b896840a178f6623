/*
 * Range::InsertFile ignores the file name and always throws PlatformError, so every call fails.
 */
#include "platform/platform_error.h"
#include "platform/word/word_host.h"

namespace platform::word {

void Range::InsertFile(const platform::Text& fileName) {
  (void)fileName;
  throw PlatformError("Range.InsertFile: rich-text files cannot be read yet");
}

}  // namespace platform::word
