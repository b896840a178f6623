#include "os/file_names.h"

#include <gtest/gtest.h>

namespace {

using os::Text;

TEST(FileNames, UpperFileExt) {
  const struct {
    Text name;
    Text ext;
  } cases[] = {
      {u"report.docx", u".DOCX"},
      {u"Report.Docx.qrx", u".QRX"},      // the last extension only
      {u"setup.EXE", u".EXE"},
      {u"archive.", u"."},                // a trailing dot is an empty extension
      {u".profile", u".PROFILE"},         // a leading dot counts
      {u"README", u""},
      {u"", u""},
      {u"folder.d/notes", u""},           // a dot in a folder name is no extension
      {u"folder.d\\notes", u""},
      {u"folder.d/notes.txt", u".TXT"},
      {u"caf\u00e9.\u00e9t\u00e9", u".\u00e9T\u00e9"},  // ASCII letters only
  };
  for (const auto& c : cases) EXPECT_EQ(os::UpperFileExt(c.name), c.ext) << os::TextToUtf8(c.name);
}

}  // namespace
