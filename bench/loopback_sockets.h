#pragma once

// Blocking loopback sockets for the benchmarks' clients and stand-in servers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace si::bench {

inline bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

inline bool ReadAll(int fd, char* into, qsizetype n) {
  qsizetype got = 0;
  while (got < n) {
    const ssize_t r = ::recv(fd, into + got, n - got, 0);
    if (r <= 0) return false;
    got += r;
  }
  return true;
}

// A connection to 127.0.0.1:port without Nagle's delay; -1 when refused.
inline int Connect(quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One frame: the whole frame as it came (length field included), empty on a closed socket.
inline QByteArray ReadFrame(int fd) {
  char field[11] = {};
  if (!ReadAll(fd, field, 10)) return {};
  const qsizetype n = std::strtol(field, nullptr, 10);
  QByteArray frame(10 + n, Qt::Uninitialized);
  std::memcpy(frame.data(), field, 10);
  if (!ReadAll(fd, frame.data() + 10, n)) return {};
  return frame;
}

// A listening socket on 127.0.0.1 at a port of the system's choosing, written to `port`.
inline int Listen(quint16& port, int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, backlog);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// The echo server of the protocol floor: every frame sent back as it came, a thread a connection.
struct EchoServer {
  EchoServer() {
    listener = Listen(port, 64);
    acceptor = std::thread([this] {
      for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        echoes.emplace_back([fd] {
          for (QByteArray frame = ReadFrame(fd); !frame.isEmpty(); frame = ReadFrame(fd)) {
            if (!WriteAll(fd, frame)) break;
          }
          ::close(fd);
        });
      }
    });
  }
  ~EchoServer() {
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    acceptor.join();
    for (auto& t : echoes) t.join();
  }
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;
  int listener = -1;
  quint16 port = 0;
  std::thread acceptor;
  std::vector<std::thread> echoes;
};

}  // namespace si::bench
