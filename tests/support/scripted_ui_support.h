#pragma once
// A ScriptedUi whose unexpected prompts (and expected prompts never shown) fail the
// running GoogleTest test.
#include <gtest/gtest.h>

#include "support/scripted_ui.h"

namespace testsupport {

class TestUi : public ui::ScriptedUi {
 public:
  TestUi() : ui::ScriptedUi([](const std::string& m) { ADD_FAILURE() << "ScriptedUi: " << m; }) {}
};

}  // namespace testsupport
