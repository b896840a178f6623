#pragma once
// The steps one unit of the add-in asks of another, and the one place where tests replace
// behaviour: the module implements every step by calling the unit that owns it; a test
// derives from the module and overrides the steps it wants to observe or replace (the host's
// marking step, the own-key password test, the attachment check, the connection steps).
//
// Units keep a reference to this interface (the module) for as long as they live; nothing is
// called through it while the module is being built or torn down.
#include "os/text.h"

namespace addin {

using platform::Text;

class TModuleSteps {
 public:
  virtual ~TModuleSteps() = default;

  // ---- The hosts' marking steps: place the current marking in the active item or document.
  // Run by the classification commands once the current marking is set.
  virtual void AddMarker2Mail_Word() = 0;
  virtual void AddMarker2Doc() = 0;
  virtual void AddMarker2Excel() = 0;
  virtual void addMarker2PowerPoint(const Text& record) = 0;

  // ---- The commands the mail road runs (inspector polling and send check).
  // Applies the active inspector item's next marking after the level check.
  virtual void AddMarker() = 0;
  // The classification button: the dialog on the active item, then the choice applied.
  virtual void adxRibbonTab1Controls0Controls0Click() = 0;
  // The send check's attachment check: true when the send may proceed.
  virtual bool verifyEmailClassToAttachClass() = 0;
  // The automatic attachment protection of the send check (every attachment renamed).
  virtual void ProtectAttachments() = 0;
  // One tick of TimerCheckInspectors (the inspector polling).
  virtual void TimerCheckInspectorsTimer() = 0;

  // ---- The own key pair.
  // The own certificate name.
  virtual Text myECCCertName() = 0;
  // The password test: a probe encrypted for certName's public certificate comes back from
  // its private-key file opened with the password.
  virtual bool testECCCert(const Text& certName, const Text& password) = 0;

  // ---- Connection and shutdown steps of the units (in the order the module runs them).
  // Connection step 2: the document-properties editor (creates or completes the per-user file).
  virtual void CreateWordProp() = 0;
  // Connection step 9: the mail-item event connection of the attachment protection.
  virtual void CreateMailItemSink() = 0;
  // Shutdown step 1: frees the mail-item event connection.
  virtual void FreeMailItemSink() = 0;
  // Shutdown step 2: frees the forms of the units (properties editor, certificate list).
  virtual void FreeForms() = 0;
};

}  // namespace addin
