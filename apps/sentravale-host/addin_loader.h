#pragma once
// Loading the add-in into a host: creates the add-in module for one connection. The host
// program connects the module through the add-in framework.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "office/addin_framework.h"

namespace host {

class LoadedAddIn {
 public:
  virtual ~LoadedAddIn() = default;
  virtual office::framework::AddInModule& Module() = 0;
  // The module's state as the "addin" command shows it and "expect addin FIELD" checks it:
  // (field, value) pairs.
  virtual std::vector<std::pair<std::string, std::string>> Describe() const = 0;
};

// A new add-in module.
std::unique_ptr<LoadedAddIn> CreateAddIn();

}  // namespace host
