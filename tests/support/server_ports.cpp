#include "support/server_ports.h"

#include <QDir>
#include <QTcpServer>

#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace si::test {

namespace {

constexpr int kServerPorts[] = {21760, 21761, 21766, 21768};

bool PortsFree(int offset) {
  for (int base : kServerPorts) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::Any, static_cast<quint16>(base + offset))) return false;
  }
  return true;
}

// A lock on a file named after the port; its descriptor, or -1 when another process holds it. Kept open,
// it holds the port until this process ends, however that ends. A probe alone cannot tell a port in use
// by a test whose server is down between two starts.
int ReservePort(int port) {
  const QByteArray path =
      QDir(QDir::tempPath()).filePath(QStringLiteral("si-test-port-%1.lock").arg(port)).toLocal8Bit();
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reserves every server port at `offset` by port, not by offset, so that the ranges of different tests
// may interleave; on failure nothing stays reserved.
bool Reserve(int offset) {
  std::vector<int> held;
  for (int base : kServerPorts) {
    const int fd = ReservePort(base + offset);
    if (fd < 0) break;
    held.push_back(fd);
  }
  if (held.size() == std::size(kServerPorts) && PortsFree(offset)) return true;  // held with the process
  for (int fd : held) ::close(fd);
  return false;
}

}  // namespace

int FreeServerPortOffset(int first, int slots) {
  const int start = static_cast<int>(::getpid() % slots);
  for (int i = 0; i < slots; ++i) {
    const int candidate = first + (start + i) % slots * 10;
    if (Reserve(candidate)) return candidate;
  }
  return first + start * 10;
}

}  // namespace si::test
