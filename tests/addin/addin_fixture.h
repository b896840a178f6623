#pragma once
// The add-in module in the in-memory Outlook host with test machine services
// (support/machine_fixture.h). Configurations are signed with the built-in secrets and served
// from a file named by the machine registry.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "addin/addin_module.h"
#include "marking/config_fetch.h"
#include "marking/config_signature.h"
#include "marking/json.h"
#include "marking/marking_fixture.h"
#include "os/files.h"
#include "os/machine.h"
#include "office/outlook/outlook_host.h"
#include "ui/ribbon.h"
#include "support/machine_fixture.h"
#include "support/scripted_ui_support.h"
#include "support/test_support.h"

namespace addintest {

using os::Text;
using os::TextToUtf8;
using os::Utf8ToText;

// The message box of a configuration that cannot be fetched or verified.
inline const Text kNoConfigMessage =
    u"Sentravale: Error - The configuration file is not available.\rSentravale will not work properly. "
    u"Please contact directly your administrator";

// A document signed with the built-in secrets, as file bytes.
inline std::string SignConfig(const std::string& json) {
  marking::JsonNode doc = marking::testing::ParseOrDie(json);
  if (!doc.Get(u"version_control"))
    doc.Put(u"version_control", marking::testing::ParseOrDie(R"({"versionNumber": "1"})"));
  doc.Get(u"version_control")->Put(u"signature", marking::JsonNode::String(u""));
  auto sig = marking::ComputeConfigSignature(doc, marking::DefaultSignatureSecrets());
  EXPECT_TRUE(sig.has_value());
  doc.Get(u"version_control")->Put(u"signature", marking::JsonNode::String(sig.value_or(Text())));
  return os::TextToBytes(doc.AsJSon());
}

// The module with the steps a test may replace (addin/module_steps.h): an empty slot runs
// the module's own step. ConnectHostEvents runs the module's own first, then the slot.
class TestModule : public addin::TAddInModule {
 public:
  struct Hooks {
    std::function<void()> AddMarker;
    std::function<void()> adxRibbonTab1Controls0Controls0Click;
    std::function<void()> TimerCheckInspectorsTimer;
    std::function<void()> CreateWordProp;
    std::function<void()> CreateMailItemSink;
    std::function<void()> FreeMailItemSink;
    std::function<void()> FreeForms;
    std::function<void(office::framework::AddInFramework&)> ConnectHostEvents;
  } hooks;

  void AddMarker() override { hooks.AddMarker ? hooks.AddMarker() : TAddInModule::AddMarker(); }
  void adxRibbonTab1Controls0Controls0Click() override {
    hooks.adxRibbonTab1Controls0Controls0Click ? hooks.adxRibbonTab1Controls0Controls0Click()
                                               : TAddInModule::adxRibbonTab1Controls0Controls0Click();
  }
  void TimerCheckInspectorsTimer() override {
    hooks.TimerCheckInspectorsTimer ? hooks.TimerCheckInspectorsTimer() : TAddInModule::TimerCheckInspectorsTimer();
  }
  void CreateWordProp() override { hooks.CreateWordProp ? hooks.CreateWordProp() : TAddInModule::CreateWordProp(); }
  void CreateMailItemSink() override { hooks.CreateMailItemSink ? hooks.CreateMailItemSink() : TAddInModule::CreateMailItemSink(); }
  void FreeMailItemSink() override { hooks.FreeMailItemSink ? hooks.FreeMailItemSink() : TAddInModule::FreeMailItemSink(); }
  void FreeForms() override { hooks.FreeForms ? hooks.FreeForms() : TAddInModule::FreeForms(); }
  void ConnectHostEvents(office::framework::AddInFramework& framework) override {
    TAddInModule::ConnectHostEvents(framework);
    if (hooks.ConnectHostEvents) hooks.ConnectHostEvents(framework);
  }
};

// Machine services only (for the routines that need no module).
using MachineOnly = testsupport::MachineFixture;

// The module connected to the in-memory Outlook host.
class ModuleFixture : public MachineOnly {
 protected:
  void SetUp() override {
    MachineOnly::SetUp();
    ribbon = addin::SentravaleRibbon();
    framework = std::make_unique<office::framework::AddInFramework>(ui, clock, ribbon.get());
  }
  void TearDown() override {
    if (framework) framework->Disconnect();
    framework.reset();
    MachineOnly::TearDown();
  }

  // Serves a configuration from a file named as the primary place.
  void ServeConfig(const std::string& fileBytes) {
    testsupport::WriteFileBytes(dir / "served.json", fileBytes);
    registry.SetString(os::Hive::LocalMachine, marking::kSentravaleKey, u"ConfigFile",
                       os::TextFromPath(dir / "served.json"));
  }
  void ServeSignedConfig(const std::string& json) { ServeConfig(SignConfig(json)); }

  // Connects the module to its host: Outlook, unless a fixture names another.
  virtual void Connect() { framework->ConnectOutlook(module, outlook); }
  // Connects with the fixture configuration and runs the start-up step.
  void ConnectAndStart(const std::string& json = marking::testing::FixtureConfigJson()) {
    ServeSignedConfig(json);
    Connect();
    clock.Advance(addin::kTimerLoadConfigMs);
  }

  marking::TRelForm& Form() { return module.State().Form(); }

  office::outlook::Application outlook;
  std::unique_ptr<ui::ribbon::Ribbon> ribbon;
  TestModule module;
  std::unique_ptr<office::framework::AddInFramework> framework;
};

// The module connected to one of the in-memory document hosts (Word, Excel), named by the
// fixture's Connect(); every scripted prompt must have shown before it disconnects.
class DocumentHostFixture : public ModuleFixture {
 protected:
  // tab: the host's ribbon tab, e.g. u"rtSentravaleWord".
  explicit DocumentHostFixture(Text tab) : tab_(std::move(tab)) {}
  void TearDown() override {
    ui.VerifyAllAnswered();
    ModuleFixture::TearDown();
  }
  // Presses the tab's quick-select button i.
  bool QuickSelect(int i) { return framework->ClickRibbon(tab_ + u".quickSelect" + Utf8ToText(std::to_string(i))); }

 private:
  Text tab_;
};

// Records of the fixture configuration (three classifications U 1, R 2, S 3; entries a1,
// b1, US (twice), AUS; marking name "xTestMarking").
inline Text Record(const std::string& cls, const std::string& rels = "", const std::string& app = "email") {
  return Utf8ToText("{\"type\": \"Normal\",   \"x-class\": \"" + cls + "\",   \"x-rel\":   [" + rels +
                    "],  \"app\": \"" + app + "\"}");
}

}  // namespace addintest
