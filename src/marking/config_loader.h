#pragma once
// Loading the configuration: the fetched and verified document becomes the configuration
// model, the dialog's lists and items, and the ribbon's quick-select buttons, admin group and
// attachment-protection controls. Thirteen sections are read in a fixed order, each as one
// step; a step that fails logs its message and the next step runs.
#include <functional>

#include "marking/config_model.h"
#include "marking/json.h"
#include "marking/ribbon_settings.h"

namespace marking {

class TRelForm;

// The local copy of the configuration, in the application-data folder.
inline constexpr char16_t kConfigFileName[] = u"Sentravale.json";

// The text logged (and shown as a tip) when a section's step fails.
Text SectionErrorMessage(const Text& messageName);

// What a load fills; keeps references to them, which must outlive the load.
struct TConfigLoadTarget {
  TConfiguration& config;
  TRelForm& relForm;
  // What the ribbons show: the fields the sections reach are set, the others kept.
  RibbonSettings& ribbon;
  // Appends a line to the log and shows it as a tip; LogAndNotify when left empty.
  std::function<void(const Text&)> logAndNotify;
};

// The whole load: fetches and verifies the local copy (the application-data folder +
// kConfigFileName), then loads the very document that was verified. Answers false, having
// changed nothing, when the fetch fails (the fetch reports that itself). Throws
// os::PlatformError when there is no application-data folder. The add-in's load
// (TAddInModule::LoadConfiguration) is this step followed by showing the ribbon settings.
bool LoadConfiguration(TConfigLoadTarget& target);

// Loads a parsed configuration document (steps 3 to 10 of a load: the lists are emptied at
// their points and the sections read in order). Never throws for bad content.
void LoadConfigurationDocument(const JsonNode& root, TConfigLoadTarget& target);

}  // namespace marking
