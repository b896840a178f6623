/*
 * Drives the user interface's progress display from the form's fields: showing resets the bar to
 * its minimum, and only a visible form passes later steps on.
 */
#include "addin/progress_form.h"

namespace addin {

void TProgressForm::ShowAtCursor() {
  const ui::CursorPos p = ui_.GetCursorPos();
  ShowAt(p.x, p.y);
}

void TProgressForm::ShowAt(int left, int top) {
  Left = left;
  Top = top;
  pb.Position = pb.Min;
  Visible = true;
  ui_.ProgressShow(Caption, pb.Max);
  ui_.ProgressStep(pb.Position);
}

void TProgressForm::SetPosition(int position) {
  // Clamps into Min..Max: with the defaults, 150 becomes 100 and -5 becomes 0.
  pb.Position = position < pb.Min ? pb.Min : position > pb.Max ? pb.Max : position;
  if (Visible) ui_.ProgressStep(pb.Position);
}

void TProgressForm::StepIt() { SetPosition(pb.Position + pb.Step); }

void TProgressForm::Hide() {
  if (!Visible) return;
  Visible = false;
  ui_.ProgressHide();
}

}  // namespace addin
