#pragma once
// The test machine services (support/machine_fixture.h) with a tip window for the marking
// code.
#include <memory>

#include "marking/balloon.h"
#include "support/machine_fixture.h"

namespace markingtest {

class MachineFixture : public testsupport::MachineFixture {
 protected:
  void SetUp() override {
    testsupport::MachineFixture::SetUp();
    balloon = std::make_unique<marking::TBalloon>(clock, ui);
    marking::Balloon = balloon.get();
  }
  void TearDown() override {
    marking::Balloon = nullptr;
    balloon.reset();
    testsupport::MachineFixture::TearDown();
  }

  std::unique_ptr<marking::TBalloon> balloon;
};

}  // namespace markingtest
