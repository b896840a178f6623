#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests of HTTP clients. Answers GET
// requests from a table of routes, each connection closed after one answer; an unknown path
// answers 404. Runs on its own thread until destroyed.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class LocalHttpServer {
 public:
  struct Response {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra header lines
    bool sendLength = true;  // false: no Content-Length, the body ends with the connection
  };

  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  void Route(const std::string& path, Response r);
  void Serve(const std::string& path, std::string body) { Route(path, Response{200, std::move(body), {}, true}); }
  // A redirect (302) from path to location.
  void Redirect(const std::string& path, const std::string& location);

  int port() const { return port_; }
  std::string Url(const std::string& path) const;  // "http://127.0.0.1:<port>" + path
  // Paths requested so far, in order.
  std::vector<std::string> Requests() const;
  int Hits(const std::string& path) const;

 private:
  void Loop();
  void Handle(int fd);

  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::map<std::string, Response> routes_;
  std::vector<std::string> requests_;
};

}  // namespace testsupport
