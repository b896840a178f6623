#pragma once
// The steps of the add-in that a test replaces to watch or fake them: the module implements
// each by calling the unit that owns it; a test derives from the module and overrides the
// steps it wants (addin_fixture.h). Units call their siblings directly otherwise; only the
// mail road asks the classification commands through here, as those own the mail marking.
//
// Units keep a reference to this interface (the module) for as long as they live; nothing is
// called through it while the module is being built or torn down.
namespace addin {

class TModuleSteps {
 public:
  virtual ~TModuleSteps() = default;

  // ---- The classification commands the mail road runs (inspector polling and send check).
  // Applies the active inspector item's next marking after the level check.
  virtual void AddMarker() = 0;
  // The classification button: the dialog on the active item, then the choice applied.
  virtual void adxRibbonTab1Controls0Controls0Click() = 0;

  // ---- One tick of TimerCheckInspectors (the inspector polling).
  virtual void TimerCheckInspectorsTimer() = 0;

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
