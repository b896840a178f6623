#pragma once
// An application or item event of the in-memory Outlook host: the same event type as the
// document hosts' (connection order, raised from inside the action, re-entrant, snapshot).
#include "office/common/host_event.h"

namespace office::outlook {

template <class... Args>
using Event = office::HostEvent<Args...>;

}  // namespace office::outlook
