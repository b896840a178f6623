/*
 * Forwards the mail marking step to the free function with the shared module state.
 */
#include "addin/mail_marking.h"

#include "addin/mail_body_marking.h"

namespace addin {

void TMailMarking::AddMarker2Mail_Word() { addin::AddMarker2Mail_Word(state_); }

}  // namespace addin
