#pragma once
// The HTTP client over libcurl, with the settings of HttpSettings (see os/http_client.h for
// what every client does).
#include "os/http_client.h"

namespace os {

class CurlHttpClient : public HttpClient {
 public:
  explicit CurlHttpClient(HttpSettings settings = {});
  bool GetToFile(const std::string& url, const std::filesystem::path& file, std::string* error = nullptr) override;
  HttpSettings settings;
};

}  // namespace os
