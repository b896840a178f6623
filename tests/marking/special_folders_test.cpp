/*
 * Checks the folder paths and certificate file names taken from the machine's folder service.
 * GetSpecialFolderPath answers for app data and documents, AppDataFileName and getECCCertFileName
 * join names under app data, and refused names throw. ScopedMachine then swaps in fixed folders
 * that are the root, empty or a plain file. The calls must then return empty text or throw an
 * error that names the folder.
 */
#include <gtest/gtest.h>

#include "marking/special_folders.h"
#include "marking_machine_fixture.h"
#include "os/platform_error.h"

using namespace marking;
using os::T;
using os::Text;
using testsupport::WriteFileBytes;

namespace {
class SpecialFolders : public markingtest::MachineFixture {};
}  // namespace

TEST_F(SpecialFolders, FoldersAndCertificateNames) {
  const std::string app = AppData().string();
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), os::TextFromPath(AppData()));
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), os::TextFromPath(dir / "docs"));
  EXPECT_EQ(GetSpecialFolderPath(0x0010), u"");
  EXPECT_EQ(AppDataFileName(u"Sentravale.json"), os::TextFromPath(AppData() / "Sentravale.json"));
  EXPECT_THROW(AppDataFileName(u"../x"), os::PlatformError);

  EXPECT_EQ(ECCCertFolder(os::TextFromPath(AppData())), os::TextFromPath(AppData() / "kov_certs"));
  EXPECT_EQ(getECCCertFileName("ann@example.org", true), app + "/kov_certs/ann@example.org.public");
  EXPECT_EQ(getECCCertFileName("ann@example.org", false), app + "/kov_certs/ann@example.org.private");
  // Empty names, dot-dot, either slash, carriage returns and control characters are refused by
  // both the check and the file-name call.
  const char* refused[] = {"", "..", "../../etc/passwd", "a/b", "a\\b", "ann..x@example.org", "a\rb", "a\x01"};
  for (const char* name : refused) {
    EXPECT_FALSE(IsSafeECCCertName(name)) << name;
    EXPECT_THROW(getECCCertFileName(name, true), os::PlatformError) << name;
  }
  // An embedded NUL is refused too; a C string could not carry it.
  EXPECT_THROW(getECCCertFileName(std::string("a\0b", 3), true), os::PlatformError);

  // An unusable folder: the empty text, and no path at the root.
  os::FixedFolders broken("/", "");
  os::MachineServices s = os::Machine();
  s.folders = &broken;
  // The replaced services hold only for this scope, so the calls below see the broken folders.
  os::ScopedMachine m(s);
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), u"");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), u"");
  EXPECT_THROW(getECCCertFileName("ann@example.org", true), os::PlatformError);
  EXPECT_THROW(AppDataFileName(u"Sentravale.json"), os::PlatformError);

  // The error names the folder that cannot be used.
  testsupport::WriteFileBytes(dir / "not-a-folder", "x");
  os::FixedFolders blocked(dir / "not-a-folder", "");
  s.folders = &blocked;
  os::ScopedMachine m2(s);
  // Both calls are run; each must throw, and its message must contain the blocked path.
  for (int call = 0; call < 2; ++call) {
    try {
      if (call == 0) AppDataFileName(u"Sentravale.json");
      else getECCCertFileName("ann@example.org", true);
      ADD_FAILURE() << "no error";
    } catch (const os::PlatformError& e) {
      EXPECT_NE(std::string(e.what()).find((dir / "not-a-folder").string()), std::string::npos) << e.what();
    }
  }
}
