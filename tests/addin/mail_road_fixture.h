#pragma once
// The mail road over the in-memory Outlook host, as the mail marking, inspector polling and
// send check tests drive it: a connected module whose classification button and marker step
// are counted, and the helpers that read and write a mail's user properties.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "addin/addin_fixture.h"
#include "addin/inspector_polling.h"
#include "addin/outlook_props.h"

namespace addintest {

// s with the first from replaced by to; a from that is not there fails the test.
inline std::string Replace(std::string s, const std::string& from, const std::string& to) {
  size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

class MailRoad : public ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    module.hooks.AddMarker = [this] {
      ++addMarkerCalls;
      if (onAddMarker) onAddMarker();
      module.Classification().AddMarker();
    };
    module.hooks.adxRibbonTab1Controls0Controls0Click = [this] { ++classifyCalls; };
  }
  void Start(const std::string& json = marking::testing::FixtureConfigJson()) { ConnectAndStart(json); }

  using Text = os::Text;

  // The plain marking text of a record in the fixture configuration.
  Text MarkingText(const Text& record) { return module.State().BuildMarkingFromXJSON(record); }
  // The body as its Word story, paragraphs ended by CR.
  static Text Story(const std::shared_ptr<office::outlook::Inspector>& insp) { return insp->WordEditor()->ContentText(); }
  static Text Prop(const std::shared_ptr<office::outlook::Inspector>& insp, const Text& name) {
    return addin::GetEmailUserProp(insp->CurrentItem(), name);
  }
  static void SetProp(const std::shared_ptr<office::outlook::Inspector>& insp, const Text& name, const Text& value) {
    addin::SetEmailUserProp(insp->CurrentItem(), name, value);
  }
  void Tick() { clock.Advance(addin::kTimerCheckInspectorsMs); }

  // A compose mail with a subject and text, marked with a record by the mail marking step.
  std::shared_ptr<office::outlook::Inspector> MarkedMail(const Text& record, const Text& subject = u"Budget") {
    auto insp = outlook.NewMail();
    SetProp(insp, addin::kEmailHandled, u"yes");  // keep the polling out of it
    outlook.SetSubject(*insp, subject);
    outlook.TypeIntoBody(*insp, u"Hello team");
    SetProp(insp, addin::kXNextMark, record);
    module.Mail().AddMarker2Mail_Word();
    return insp;
  }

  int addMarkerCalls = 0, classifyCalls = 0;
  std::function<void()> onAddMarker;
};

}  // namespace addintest
