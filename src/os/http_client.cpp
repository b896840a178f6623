#include "os/http_client.h"

namespace os {

std::string MaskUrlCredentials(const std::string& url) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  size_t authStart = scheme + 3;
  size_t authEnd = url.find_first_of("/?#", authStart);
  if (authEnd == std::string::npos) authEnd = url.size();
  size_t at = url.rfind('@', authEnd == 0 ? 0 : authEnd - 1);
  if (at == std::string::npos || at < authStart) return url;
  return url.substr(0, authStart) + "***" + url.substr(at);
}

}  // namespace os
