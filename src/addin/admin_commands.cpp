// The commands for administrators and testing: Reload Config, ShowXHeader, the password test
// of the own certificate, the help text, the hidden Word and Excel test buttons and the test
// entry of the attachment context menus.
#include <exception>

#include "addin/addin_module.h"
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

Text AdminTestPassword() {
  auto v = platform::Machine().Reg().ReadString(platform::Hive::LocalMachine, marking::kSentravaleKey,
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

// The password test: the probe encrypted for the public certificate of certName comes back
// from its private-key file opened with the password.
bool ProbeOwnCertificate(const Text& certName, const Text& password) {
  const std::string name = platform::TextToUtf8(certName);
  engine::RawByteString probe = "123";
  engine::RawByteString enc = ECCEncryptStr(probe, marking::getECCCertFileName(name, true));
  if (enc.empty()) return false;
  engine::RawByteString dec = ECCDecryptStr(enc, marking::getECCCertFileName(name, false), password);
  return dec == "123";
}

}  // namespace

void TAddInModule::rtSentravaleOutlookControls0Controls6Click() { LoadConfiguration(); }

void TAddInModule::rtSentravaleOutlookControls0Controls2Click() {
  TOutlookItem item;
  try {
    if (!FOutlook) return;
    std::shared_ptr<platform::outlook::Inspector> insp = FOutlook->ActiveInspector();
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
  Ui().MessageDlg(u"The following X-Header Information have been written/detected by Sentravale:\rlast marking: " +
                      last + u"\r" + u"current marking: " + current + u"\r" + u"next marking: " + next + u"\r" +
                      u"EmailHandled: " + handled,
                  platform::MsgKind::Information, platform::MsgButtons::OK);
}

void TAddInModule::rtSentravaleOutlookControls1Controls2Click() {
  const Text name = hooks.myECCCertName ? hooks.myECCCertName() : currentECCCert.myECCCertName;
  bool ok = false;
  try {
    const Text password = AdminTestPassword();
    ok = hooks.testECCCert ? hooks.testECCCert(name, password) : ProbeOwnCertificate(name, password);
  } catch (const std::exception&) {
    ok = false;  // whatever the cause
  }
  Ui().ShowMessage(ok ? u"ok" : u"error");
}

void TAddInModule::rtSentravaleOutlookControls0Controls8Click() {
  Ui().MessageDlg(
      u"Sentravale user control.\r - Sentravale: Full selection menu\r - Quick Select: Predefined list of "
      u"classifications\r - Attachment Encryption Menu: Encrypt all current attachments\r - Attachment Decryption: "
      u"Decrypt all current attachments",
      platform::MsgKind::Information, platform::MsgButtons::OK);
}

void TAddInModule::rtSentravaleWordControls0Controls4Click() {
  const Text sample = kWordTestSample;
  const Text record = hooks.ParseTextMarking ? hooks.ParseTextMarking(sample) : ParseTextMarking(Form(), sample);
  Ui().ShowMessage(sample + u"\r\n" + u"zenth: " + record);
}

void TAddInModule::rtSentravaleExcelControls0Controls5Click() {
  Text letters;
  for (char16_t c = u'a'; c <= u'h'; ++c) letters += c;
  SetExcelDocProperty(FExcel, kExcelTestProperty, letters);
  Ui().ShowMessage(GetExcelDocProperty(FExcel, kExcelTestProperty));
}

void TAddInModule::adxRibbonContextMenu1Controls0Click() {
  if (!FOutlook) return;
  platform::outlook::Selection<platform::outlook::Attachment>* selection = nullptr;
  if (auto insp = FOutlook->ActiveInspector())
    selection = &insp->AttachmentSelection();
  else if (auto explorer = FOutlook->ActiveExplorer())
    selection = &explorer->AttachmentSelection();
  if (!selection) return;
  for (int i = 1; i <= selection->Count(); ++i) Ui().ShowMessage(u"attach name: " + selection->Item(i)->FileName());
}

}  // namespace addin
