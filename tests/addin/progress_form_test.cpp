/*
 * Checks that the progress window opens at the cursor with a 0–100 bar, steps by one, clamps a
 * position above 100 to 100, and hides again.
 */
#include "addin/progress_form.h"

#include <gtest/gtest.h>

#include "support/scripted_ui_support.h"

namespace {

using addin::TProgressForm;

TEST(ProgressForm, ShownAtTheCursor) {
  testsupport::TestUi ui;
  ui.cursor = {40, 60};
  TProgressForm f(ui);
  f.ShowAtCursor();
  EXPECT_TRUE(f.Visible);
  EXPECT_EQ(f.Left, 40);
  EXPECT_EQ(f.Top, 60);
  EXPECT_TRUE(ui.progress.visible);
  EXPECT_EQ(ui.progress.caption, u"Sentravale_ProgressBar");
  EXPECT_EQ(ui.progress.max, 100);
  f.StepIt();
  f.StepIt();
  EXPECT_EQ(ui.progress.position, 2);
  f.SetPosition(250);
  EXPECT_EQ(f.pb.Position, 100);
  f.Hide();
  EXPECT_FALSE(ui.progress.visible);
}

}  // namespace
