#include "os/curl_http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace os {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  int fd = -1;
  uint64_t written = 0;
  uint64_t cap = 0;
  bool tooLarge = false;
  bool writeFailed = false;
};

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* s = static_cast<Sink*>(user);
  size_t len = size * n;
  if (s->written + len > s->cap) {
    s->tooLarge = true;
    return 0;  // aborts the transfer
  }
  size_t off = 0;
  while (off < len) {
    ssize_t w = ::write(s->fd, data + off, len - off);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      s->writeFailed = true;
      return 0;
    }
    off += static_cast<size_t>(w);
  }
  s->written += len;
  return len;
}

bool SchemeAllowed(const std::string& url) {
  auto starts = [&](const char* p) {
    size_t n = std::strlen(p);
    if (url.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

}  // namespace

CurlHttpClient::CurlHttpClient(HttpSettings s) : settings(s) { GlobalInit(); }

bool CurlHttpClient::GetToFile(const std::string& url, const std::filesystem::path& file, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (file.empty()) return fail("no file to download into");
  if (!SchemeAllowed(url)) {
    ::unlink(file.c_str());  // as after any failed download: no file is left
    return fail("only http and https addresses are fetched");
  }

  Sink sink;
  sink.cap = settings.maxBodyBytes;
  // Created anew (emptied), other writers locked out while the download runs.
  sink.fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (sink.fd < 0) return fail("cannot create " + file.string() + ": " + std::strerror(errno));
  if (::flock(sink.fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(sink.fd);
    return fail("the file " + file.string() + " is in use");
  }

  char curlError[CURL_ERROR_SIZE] = {0};
  CURL* c = curl_easy_init();
  bool ok = false;
  std::string why;
  if (!c) {
    why = "the HTTP client cannot start";
  } else {
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, settings.maxRedirects);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, settings.totalTimeoutMs);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxBodyBytes));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curlError);
    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
      why = "the answer is larger than " + std::to_string(settings.maxBodyBytes) + " bytes";
    } else if (sink.writeFailed) {
      why = "cannot write " + file.string();
    } else if (rc != CURLE_OK) {
      why = curlError[0] ? curlError : curl_easy_strerror(rc);
    } else if (status < 200 || status > 299) {
      why = "HTTP status " + std::to_string(status);
    } else {
      ok = true;
    }
    curl_easy_cleanup(c);
  }
  // Not flushed to disk here: the download is a work file; a caller that keeps it flushes
  // it when it puts it in place.
  if (::close(sink.fd) != 0 && ok) {
    ok = false;
    why = "cannot write " + file.string();
  }
  if (!ok) {
    ::unlink(file.c_str());
    return fail(why);
  }
  return true;
}

}  // namespace os
