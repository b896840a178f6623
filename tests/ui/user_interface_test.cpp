/*
 * Checks that Ui() throws PlatformError while no user interface is installed, and that ScopedUi
 * installs one for its scope and puts the previous one back when the scope ends, even when nested.
 * SilentUi is a stub that answers without any user interaction.
 */
#include <gtest/gtest.h>

#include "os/platform_error.h"
#include "ui/user_interface.h"

using namespace os;
using namespace ui;

namespace {

// Each override returns a fixed answer: OK, the given default, Cancel or false.
struct SilentUi : UserInterface {
  MsgButton MessageDlg(const Text&, MsgKind, MsgButtons) override { return MsgButton::OK; }
  void ShowMessage(const Text&) override {}
  Text InputBox(const Text&, const Text&, const Text& defaultValue) override { return defaultValue; }
  bool InputPassword(const Text&, const Text&, Text&) override { return false; }
  ModalResult ShowModal(IModalForm&) override { return ModalResult::Cancel; }
  bool PromptForFileName(const Text&, bool, Text&) override { return false; }
  void ErrorBox(const Text&) override {}
};

}  // namespace

// The installed user interface: none at first, each scope puts the previous one back.
TEST(InstalledUi, ScopesNestAndNoneIsAnError) {
  try {
    Ui();
    ADD_FAILURE() << "a user interface is installed";
  } catch (const PlatformError& e) {
    EXPECT_STREQ(e.what(), "no user interface is installed");
  }
  SilentUi outer, inner;
  {
    const ScopedUi a(&outer);
    EXPECT_EQ(&Ui(), &outer);
    {
      const ScopedUi b(&inner);
      EXPECT_EQ(&Ui(), &inner);
      {
        // A null ScopedUi hides the installed interface, and leaving its scope brings back inner.
        const ScopedUi none(nullptr);
        EXPECT_THROW(Ui(), PlatformError);
      }
      EXPECT_EQ(&Ui(), &inner);
    }
    EXPECT_EQ(&Ui(), &outer);
  }
  // After every scope has ended, nothing is installed again.
  EXPECT_THROW(Ui(), PlatformError);
}
