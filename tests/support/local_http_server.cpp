#include "support/local_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace testsupport {

namespace {

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Loops because send may write only part of the data. EINTR retries, and MSG_NOSIGNAL turns a peer
// that has gone into an error return instead of SIGPIPE.
bool SendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

LocalHttpServer::LocalHttpServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which is read back into port_ after bind.
  a.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 16) != 0)
    throw std::runtime_error("bind/listen on 127.0.0.1");
  socklen_t len = sizeof a;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Started last, once every descriptor that Loop uses is open.
  thread_ = std::thread([this] { Loop(); });
}

LocalHttpServer::~LocalHttpServer() {
  // The byte wakes Loop's poll; joining before closing keeps the thread from using a closed
  // descriptor.
  char c = 'x';
  (void)!::write(stopPipe_[1], &c, 1);
  thread_.join();
  ::close(listenFd_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

void LocalHttpServer::Route(const std::string& path, Response r) {
  std::lock_guard<std::mutex> l(mu_);
  routes_[path] = std::move(r);
}

void LocalHttpServer::Redirect(const std::string& path, const std::string& location) {
  Route(path, Response{302, "", {{"Location", location}}, true});
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LocalHttpServer::Requests() const {
  std::lock_guard<std::mutex> l(mu_);
  return requests_;
}

int LocalHttpServer::Hits(const std::string& path) const {
  std::lock_guard<std::mutex> l(mu_);
  return static_cast<int>(std::count(requests_.begin(), requests_.end(), path));
}

void LocalHttpServer::Loop() {
  for (;;) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    int r = ::poll(p, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    // The stop signal is checked before accepting, so a connection pending at the same moment is
    // never answered.
    if (r < 0 || (p[1].revents & POLLIN)) return;
    if (p[0].revents & POLLIN) {
      // Connections are served one after another on this thread.
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        Handle(fd);
        ::close(fd);
      }
    }
  }
}

void LocalHttpServer::Handle(int fd) {
  std::string req;
  char buf[4096];
  // Reads until the blank line that ends the head, or up to 64 KiB; a request body is not read.
  // Five seconds of silence or a closed connection drops the request unanswered.
  while (req.find("\r\n\r\n") == std::string::npos && req.size() < 65536) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    req.append(buf, static_cast<size_t>(n));
  }
  // "GET /path HTTP/1.1"
  size_t sp1 = req.find(' '), sp2 = req.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return;
  // The raw request target, query included: "GET /a?b HTTP/1.1" gives "/a?b", which must match a
  // route exactly.
  std::string path = req.substr(sp1 + 1, sp2 - sp1 - 1);
  Response resp;
  {
    std::lock_guard<std::mutex> l(mu_);
    // Logged before the lookup, so paths answered with 404 count too.
    requests_.push_back(path);
    auto it = routes_.find(path);
    if (it != routes_.end())
      resp = it->second;
    else
      resp = Response{404, "not found", {}, true};
  }
  std::string head = "HTTP/1.1 " + std::to_string(resp.status) + " " + Reason(resp.status) + "\r\n";
  head += "Connection: close\r\n";
  // Without Content-Length, the client finds the end of the body at the close, which the shutdown
  // below marks.
  if (resp.sendLength) head += "Content-Length: " + std::to_string(resp.body.size()) + "\r\n";
  for (const auto& [k, v] : resp.headers) head += k + ": " + v + "\r\n";
  head += "\r\n";
  if (!SendAll(fd, head.data(), head.size())) return;
  SendAll(fd, resp.body.data(), resp.body.size());
  ::shutdown(fd, SHUT_WR);
  // Let the client read everything before the socket goes away.
  for (int i = 0; i < 100; ++i) {
    // Closing with unread incoming data can reset the connection and lose the answer at the
    // client. So incoming data is drained until the peer closes, up to 100 waits of 50 ms.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) break;
    if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
  }
}

}  // namespace testsupport
