#include "addin/addin_module.h"

namespace addin {

bool TAddInModule::encryptEmailAttachments(const Text&, const Text&, const Text&, const Text&,
                                           const std::vector<Text>&) {
  return false;
}

bool TAddInModule::decryptEmailAttachments(const Text&, const Text&, const Text&) { return false; }

}  // namespace addin
