#include "addin/addin_module.h"

namespace addin {

void TAddInModule::getEmailWordAttachmentsClassification(Text& summaryText, int& classLevel) {
  summaryText.clear();
  classLevel = 0;
}

bool TAddInModule::verifyEmailClassToAttachClass() { return true; }

}  // namespace addin
