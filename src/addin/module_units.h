#pragma once
// The units that plug their steps into the add-in module when it is created: each sets the
// module's hook slots (addin_module.h, TModuleHooks) and adds its ribbon binder. A unit that
// connects host events chains the ConnectHostEvents slot (keeps the previous one and calls it
// first).

namespace addin {

class TAddInModule;

void InstallWordMarking(TAddInModule& module);
void InstallExcelMarking(TAddInModule& module);
void InstallPowerPointMarking(TAddInModule& module);
void InstallPdfExport(TAddInModule& module);
void InstallDocumentPropertiesEditor(TAddInModule& module);
void InstallAttachmentProtection(TAddInModule& module);
void InstallCertificateCommands(TAddInModule& module);

}  // namespace addin
