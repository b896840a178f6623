#pragma once
// Loading the add-in into a host: creates the add-in module for one connection, with every
// step of the add-in this build holds plugged into it. The host program connects the module
// through the add-in framework.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "office/addin_framework.h"

namespace host {

class LoadedAddIn {
 public:
  virtual ~LoadedAddIn() = default;
  virtual platform::addin::AddInModule& Module() = 0;
  // The module's state as the "addin" command shows it and "expect addin FIELD" checks it:
  // (field, value) pairs.
  virtual std::vector<std::pair<std::string, std::string>> Describe() const = 0;
};

// A new add-in module, or nullptr when this build holds no add-in module.
std::unique_ptr<LoadedAddIn> CreateAddIn();

// What the add-in of this build can do, by the names the scripts' "require" lines use:
//   addin      the module: start-up, configuration, ribbon
//   classify   the classification dialog and quick-select commands
//   mail-marking   the marking in the mail body and subject
//   polling    new compose windows marked by the inspector timer, reply inheritance
//   send-check the checks on send and the headers written
std::vector<std::string> AddInFeatures();
bool HasFeature(const std::string& name);

}  // namespace host
