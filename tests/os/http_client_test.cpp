#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "os/files.h"
#include "os/curl_http_client.h"
#include "support/local_http_server.h"
#include "support/test_support.h"

using namespace os;
using testsupport::LocalHttpServer;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(HttpClient, GetIntoFileAndFailures) {
  LocalHttpServer server;
  server.Serve("/good", "{\"a\":1}");
  server.Serve("/empty", "");
  server.Redirect("/moved", "/good");
  server.Redirect("/to-file", "file:///etc/passwd");
  server.Redirect("/to-ftp", "ftp://127.0.0.1/x");
  server.Route("/forbidden", {403, "no", {}, true});
  server.Route("/server-error", {500, "boom", {}, true});
  server.Route("/no-content", {204, "", {}, true});
  TempDir t;
  auto out = t / "download";
  CurlHttpClient http;

  struct Case {
    std::string url;
    bool ok;
    std::string body;   // when ok
    std::string error;  // a part of the reason when not ok
  };
  const Case cases[] = {
      {server.Url("/good"), true, "{\"a\":1}", ""},
      {server.Url("/empty"), true, "", ""},
      {server.Url("/no-content"), true, "", ""},
      {server.Url("/moved"), true, "{\"a\":1}", ""},
      {server.Url("/forbidden"), false, "", "403"},
      {server.Url("/server-error"), false, "", "500"},
      {server.Url("/missing"), false, "", "404"},
      {server.Url("/to-file"), false, "", ""},
      {server.Url("/to-ftp"), false, "", ""},
      {"ftp://127.0.0.1/x", false, "", "http"},
      {"file:///etc/passwd", false, "", "http"},
      {"HTTP://127.0.0.1:" + std::to_string(server.port()) + "/good", true, "{\"a\":1}", ""},
      {"http://127.0.0.1:1/refused", false, "", ""},
  };
  for (const auto& c : cases) {
    WriteFileBytes(out, "stale content");
    std::string error;
    EXPECT_EQ(http.GetToFile(c.url, out, &error), c.ok) << c.url << ": " << error;
    if (c.ok) {
      EXPECT_EQ(ReadFileBytes(out), c.body) << c.url;
    } else {
      EXPECT_FALSE(FileExists(out)) << c.url;  // removed on failure
      EXPECT_NE(error.find(c.error), std::string::npos) << c.url << ": " << error;
    }
  }
  EXPECT_EQ(server.Hits("/good"), 3);
}

TEST(HttpClient, SizeCapWithAndWithoutLength) {
  LocalHttpServer server;
  const std::string cap(16u << 20, 'x');
  server.Serve("/exact", cap);
  server.Serve("/over", cap + "y");
  server.Route("/over-streamed", {200, cap + "y", {}, false});
  TempDir t;
  CurlHttpClient http;
  std::string error;
  EXPECT_TRUE(http.GetToFile(server.Url("/exact"), t / "f", &error)) << error;
  EXPECT_EQ(std::filesystem::file_size(t / "f"), cap.size());
  EXPECT_FALSE(http.GetToFile(server.Url("/over"), t / "f", &error));
  EXPECT_FALSE(FileExists(t / "f"));
  EXPECT_FALSE(http.GetToFile(server.Url("/over-streamed"), t / "f", &error));
  EXPECT_NE(error.find("larger"), std::string::npos) << error;
  EXPECT_FALSE(FileExists(t / "f"));
}

TEST(HttpClient, FileThatCannotBeCreatedIsAFailure) {
  LocalHttpServer server;
  server.Serve("/good", "x");
  TempDir t;
  CurlHttpClient http;
  std::string error;
  EXPECT_FALSE(http.GetToFile(server.Url("/good"), t / "missing" / "f", &error));
  EXPECT_FALSE(http.GetToFile(server.Url("/good"), t.path(), &error));  // a folder
  EXPECT_TRUE(std::filesystem::is_directory(t.path()));
}

TEST(HttpClient, MaskUrlCredentials) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://ann:secret@host/x.json", "https://***@host/x.json"},
      {"http://ann@host:8080/", "http://***@host:8080/"},
      {"http://a:b@c@host/p?q=@", "http://***@host/p?q=@"},
      {"http://host/path@x", "http://host/path@x"},
      {"http://host", "http://host"},
      {"/srv/config@v1/Sentravale.json", "/srv/config@v1/Sentravale.json"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(MaskUrlCredentials(in), want) << in;
}

namespace {

// `openssl s_server` on 127.0.0.1 with a fresh self-signed certificate for that address,
// serving the files of a folder (-WWW). Skips the test when the tool is missing.
class TlsServer {
 public:
  explicit TlsServer(const std::filesystem::path& folder) : folder_(folder) {
    const std::string req = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
                            " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                            (folder / "key.pem").string() + "' -out '" + (folder / "cert.pem").string() +
                            "' >/dev/null 2>&1";
    if (std::system(req.c_str()) != 0) return;
    port_ = FreePort();
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      const std::string accept = "127.0.0.1:" + std::to_string(port_);
      int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 0), ::dup2(devnull, 1), ::dup2(devnull, 2);
      ::execlp("openssl", "openssl", "s_server", "-quiet", "-accept", accept.c_str(), "-cert", "cert.pem", "-key",
               "key.pem", "-WWW", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 100 && !Accepting(); ++i) ::usleep(50000);
  }
  ~TlsServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0 && Accepting(); }
  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  std::string CertFile() const { return (folder_ / "cert.pem").string(); }

 private:
  static int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
  }
  bool Accepting() const {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
  }
  std::filesystem::path folder_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace

TEST(HttpClient, HttpsVerifiesThePeer) {
  TempDir t;
  WriteFileBytes(t / "Sentravale.json", "{\"tls\":true}");
  TlsServer server(t.path());
  if (!server.running()) GTEST_SKIP() << "openssl s_server is not available";
  std::string error;
  CurlHttpClient strict;  // the system's trust store does not know the self-signed certificate
  EXPECT_FALSE(strict.GetToFile(server.Url("/Sentravale.json"), t / "out", &error));
  EXPECT_NE(error.find("certificate"), std::string::npos) << error;
  EXPECT_FALSE(FileExists(t / "out"));
  HttpSettings trusting;
  trusting.caFile = server.CertFile();
  CurlHttpClient withCa(trusting);
  EXPECT_TRUE(withCa.GetToFile(server.Url("/Sentravale.json"), t / "out", &error)) << error;
  EXPECT_EQ(ReadFileBytes(t / "out"), "{\"tls\":true}");
}
