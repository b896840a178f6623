#include <gtest/gtest.h>

#include "os/platform_error.h"
#include "ui/ribbon.h"

using namespace os;
using namespace ui::ribbon;

// Find answers the control a search from the first tab, depth first, meets first, also when
// controls are added after an earlier Find.
TEST(Ribbon, FindAnswersTheFirstControlInTabOrderAlsoAfterLaterAdds) {
  Ribbon r;
  RibbonControl& t1 = r.AddTab(u"t1", u"TabMail", {u"Outlook.MailCompose"});
  RibbonControl& g1 = t1.Add(ControlKind::Group, u"g1", u"G1");
  RibbonControl& deep = g1.Add(ControlKind::Button, u"dup", u"deep in t1");
  RibbonControl& t2 = r.AddTab(u"t2", u"TabMail", {u"Word"});
  t2.Add(ControlKind::Button, u"dup", u"in t2");
  RibbonControl& b2 = t2.Add(ControlKind::Button, u"b2", u"B2");

  EXPECT_EQ(r.Find(u"dup"), &deep);
  EXPECT_EQ(r.Find(u"b2"), &b2);
  EXPECT_EQ(r.Find(u"t2"), &t2);
  EXPECT_EQ(r.Find(u"nothing"), nullptr);
  EXPECT_THROW(r.Get(u"nothing"), PlatformError);

  // Added after the lookups above: found, and a duplicate earlier in the search order wins.
  RibbonControl& late = t2.Add(ControlKind::Button, u"late", u"Late");
  EXPECT_EQ(&r.Get(u"late"), &late);
  RibbonControl& earlier = t1.Add(ControlKind::Button, u"b2", u"B2 in t1");
  EXPECT_EQ(r.Find(u"b2"), &earlier);
  RibbonControl& before = g1.Add(ControlKind::Group, u"g0", u"G0");
  EXPECT_EQ(r.Find(u"dup"), &deep);  // "deep" still comes first in g1
  RibbonControl& inner = before.Add(ControlKind::Button, u"dup", u"after deep");
  EXPECT_EQ(r.Find(u"dup"), &deep);
  EXPECT_NE(r.Find(u"dup"), &inner);
  RibbonControl& menu = r.AddContextMenu(u"menu", {u"Outlook.Explorer"});
  RibbonControl& item = menu.Add(ControlKind::Button, u"menuItem", u"Item");
  EXPECT_EQ(r.Find(u"menu"), &menu);
  EXPECT_EQ(r.Find(u"menuItem"), &item);

  r.Bind(u"late", [](RibbonControl& c) { c.Caption = u"clicked"; });
  late.OnClick(late);
  EXPECT_EQ(late.Caption, u"clicked");
}
