#pragma once
// The commands for administrators and testing: ShowXHeader, the password test of the own
// certificate, the help text, the hidden Word and Excel test buttons and the test entry of
// the attachment context menus. (Reload Config is the module's configuration load.)
//
// Keeps references to the module state and to the certificate commands (the password test).
// Errors reach the caller, except in the password test, where every failure shows "error".
#include "addin/certificate_commands.h"
#include "addin/module_state.h"

namespace addin {

class TAdminCommands {
 public:
  TAdminCommands(TModuleState& state, TCertificateCommands& certificates)
      : state_(state), certificates_(certificates) {}

  // The marking headers of the active inspector's item in one information box.
  void ShowXHeader();
  // The password test of the own certificate with the machine's admin test password: "ok"
  // or "error".
  void TestOwnCertificate();
  // The help text (dialog box launcher).
  void ShowHelp();
  // Word test: the text marking parser on a sample.
  void WordTest();
  // Excel test: a custom property written and read.
  void ExcelTest();
  // The attachment names of the selection, one message each.
  void ShowAttachmentNames();

 private:
  TModuleState& state_;
  TCertificateCommands& certificates_;
};

}  // namespace addin
