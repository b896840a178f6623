#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/http_client.h"
#include "support/local_http_server.h"
#include "support/test_support.h"

using namespace platform;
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
