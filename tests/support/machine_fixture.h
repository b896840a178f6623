#pragma once
// A fixture that installs test machine services: an in-memory registry, an application-data
// folder (and a documents folder) in a temporary folder, the real HTTP client, a ScriptedUi
// that fails the test on unexpected prompts, a manual clock and a fixed local time. It also
// reads back the log file the code under test writes there.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "os/curl_http_client.h"
#include "os/files.h"
#include "os/machine.h"
#include "support/scripted_ui_support.h"
#include "support/test_support.h"

namespace testsupport {

class MachineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folders = std::make_unique<os::FixedFolders>(dir / "app", dir / "docs");
    os::MachineServices s;
    s.registry = &registry;
    s.folders = folders.get();
    s.http = &http;
    s.clock = &clock;
    s.wallClock = &wall;
    machine = std::make_unique<os::ScopedMachine>(s);
    scopedUi = std::make_unique<ui::ScopedUi>(&ui);
  }
  void TearDown() override {
    scopedUi.reset();
    machine.reset();
  }

  os::fs::path AppData() const { return dir / "app"; }
  os::Text AppDataText(const std::string& leaf) const { return os::TextFromPath(AppData() / leaf); }

  // The log file's lines without their CR LF.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> out;
    auto bytes = os::TryReadWholeFile(AppData() / "Sentravale.log");
    if (!bytes) return out;
    size_t start = 0;
    while (start < bytes->size()) {
      size_t end = bytes->find("\r\n", start);
      EXPECT_NE(end, std::string::npos) << "a log line without CR LF";
      if (end == std::string::npos) end = bytes->size();
      out.push_back(bytes->substr(start, end - start));
      start = end + 2;
    }
    return out;
  }
  // The log lines' texts (after the stamp of the fixed local time).
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> out;
    const std::string stamp = wall.stamp.date + " " + wall.stamp.time + " - ";
    for (const auto& l : LogLines()) {
      EXPECT_EQ(l.compare(0, stamp.size(), stamp), 0) << l;
      out.push_back(l.substr(std::min(stamp.size(), l.size())));
    }
    return out;
  }

  TempDir dir;
  os::MemoryRegistry registry;
  os::CurlHttpClient http;
  TestUi ui;
  os::ManualClock clock;
  os::FixedWallClock wall{{"13.12.2026", "14:30:05"}};
  std::unique_ptr<os::FixedFolders> folders;
  std::unique_ptr<os::ScopedMachine> machine;
  std::unique_ptr<ui::ScopedUi> scopedUi;
};

}  // namespace testsupport
