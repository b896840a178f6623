#pragma once
// HTTP GET into a file, as the machine offers it (the libcurl client is in
// os/curl_http_client.h, its own library, so that code reaching HTTP only through Machine()
// links no curl). A client speaks http and https only (also when following
// redirects), verifies TLS peers, gives up after 10 s without a connection or 30 s in all,
// refuses bodies above 16 MiB and counts any status outside 200..299 as a failure. On
// failure the file is removed; a file that cannot be created is a failure too.
#include <cstdint>
#include <filesystem>
#include <string>

namespace os {

struct HttpSettings {
  long connectTimeoutMs = 10000;
  long totalTimeoutMs = 30000;
  uint64_t maxBodyBytes = 16u << 20;
  long maxRedirects = 10;
  // A file of trusted CA certificates used instead of the system's (an installation's own
  // CA; tests). Empty: the system's trust store.
  std::string caFile;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // GETs `url` into `file` (created anew, mode 0600). True on a 2xx answer whose body was
  // written whole; false otherwise, with the reason in *error when given.
  virtual bool GetToFile(const std::string& url, const std::filesystem::path& file, std::string* error = nullptr) = 0;
};

// The address with its user:password part (if any) replaced by "***", for logs and tips:
// "https://ann:secret@host/x" -> "https://***@host/x". Texts without "scheme://" stay as they are.
std::string MaskUrlCredentials(const std::string& url);

}  // namespace os
