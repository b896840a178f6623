/*
 * Carries out the administrator and test commands on the host objects held in the shared module
 * state, and reports each result as a message or dialog through the state's user interface. Only
 * the certificate test turns every error into a reply. The other commands let failures of host,
 * parser or property calls reach their caller, except that the X-header display gives up quietly
 * when the active item cannot be reached.
 */
#include "addin/admin_commands.h"

#include <exception>

#include "addin/document_stores.h"
#include "addin/kov_crypt.h"
#include "addin/text_marking_parser.h"
#include "marking/config_fetch.h"
#include "marking/special_folders.h"
#include "os/machine.h"
#include "ui/user_interface.h"
#include "os/registry.h"

namespace addin {

namespace {

// The admin test's password (ten digits). It is a machine setting, "AdminTestPassword" under
// the product key, so no password is built into the program; this is only its default.
const char16_t kDefaultTestCertPassword[] = u"4711080815";

// A missing or empty registry value falls back to the default, so the test always has a password
// to try.
Text AdminTestPassword() {
  auto v = os::Machine().Reg().ReadString(os::Hive::LocalMachine, marking::kSentravaleKey,
                                                u"AdminTestPassword");
  return v && !v->empty() ? *v : Text(kDefaultTestCertPassword);
}

// The Excel test's custom document property.
const char16_t kExcelTestProperty[] = u"SvTest";

// The Word test's sample: two text markings, a "REL TO" line of four labels below the first.
const char16_t kWordTestSample[] =
    u"Dear colleague,\r"
    u"\r"
    u"ZENTH: //ORG SECRET//\r"
    u"REL TO USA, GBR, CAN, AUS\r"
    u"please find the figures below.\r"
    u"\r"
    u"ZENTH://ORG RESTRICTED//REL TO USA\r"
    u"\r"
    u"Regards\r"
    u"The office\r";

}  // namespace

void TAdminCommands::ShowXHeader() {
  TOutlookItem item;
  // Any failure while reaching the active inspector's item ends the command with nothing shown;
  // the property reads below run outside this guard.
  try {
    if (!state_.host.FOutlook) return;
    std::shared_ptr<office::outlook::Inspector> insp = state_.host.FOutlook->ActiveInspector();
    if (!insp) return;
    item = GetMailLikeItem(insp->CurrentItem());
  } catch (const std::exception&) {
    return;
  }
  if (!item) return;
  const Text last = GetEmailUserProp(item, kXLastMark);
  const Text current = GetEmailUserProp(item, kXCurrentMark);
  const Text next = GetEmailUserProp(item, kXNextMark);
  const Text handled = GetEmailUserProp(item, kEmailHandled);
  state_.Ui().MessageDlg(u"The following X-Header Information have been written/detected by Sentravale:\rlast marking: " +
                      last + u"\r" + u"current marking: " + current + u"\r" + u"next marking: " + next + u"\r" +
                      u"EmailHandled: " + handled,
                  ui::MsgKind::Information, ui::MsgButtons::OK);
}

void TAdminCommands::TestOwnCertificate() {
  const Text name = currentECCCert.myECCCertName;
  bool ok = false;
  try {
    const Text password = AdminTestPassword();
    // Only a true result from testECCCert shows "ok"; an exception from the password read or from
    // the test shows "error".
    ok = certificates_.testECCCert(name, password);
  } catch (const std::exception&) {
    ok = false;  // whatever the cause
  }
  state_.Ui().ShowMessage(ok ? u"ok" : u"error");
}

void TAdminCommands::ShowHelp() {
  state_.Ui().MessageDlg(
      u"Sentravale user control.\r - Sentravale: Full selection menu\r - Quick Select: Predefined list of "
      u"classifications\r - Attachment Encryption Menu: Encrypt all current attachments\r - Attachment Decryption: "
      u"Decrypt all current attachments",
      ui::MsgKind::Information, ui::MsgButtons::OK);
}

void TAdminCommands::WordTest() {
  const Text sample = kWordTestSample;
  // The sample is shown above the parsed record, so the two can be compared by eye.
  const Text record = ParseTextMarking(state_.Form(), sample);
  state_.Ui().ShowMessage(sample + u"\r\n" + u"zenth: " + record);
}

void TAdminCommands::ExcelTest() {
  Text letters;
  // The value is the eight letters a to h, so a correct round trip shows "abcdefgh".
  for (char16_t c = u'a'; c <= u'h'; ++c) letters += c;
  SetExcelDocProperty(state_.host.FExcel, kExcelTestProperty, letters);
  state_.Ui().ShowMessage(GetExcelDocProperty(state_.host.FExcel, kExcelTestProperty));
}

void TAdminCommands::ShowAttachmentNames() {
  // Without an Outlook host there is nothing to list.
  if (!state_.host.FOutlook) return;
  office::outlook::Selection<office::outlook::Attachment>* selection = nullptr;
  // The inspector's attachment selection takes precedence; the explorer's is used only when no
  // inspector is active.
  if (auto insp = state_.host.FOutlook->ActiveInspector())
    selection = &insp->AttachmentSelection();
  else if (auto explorer = state_.host.FOutlook->ActiveExplorer())
    selection = &explorer->AttachmentSelection();
  if (!selection) return;
  // Selection items are one-based, so the loop runs from 1 to Count inclusive; an empty selection
  // shows nothing.
  for (int i = 1; i <= selection->Count(); ++i) state_.Ui().ShowMessage(u"attach name: " + selection->Item(i)->FileName());
}

}  // namespace addin
