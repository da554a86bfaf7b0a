#include "support/server_ports.h"

#include <QTcpServer>

#include <unistd.h>

namespace si::test {

namespace {

bool PortsFree(int offset) {
  for (int base : {21760, 21761, 21766, 21768}) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::Any, static_cast<quint16>(base + offset))) return false;
  }
  return true;
}

}  // namespace

int FreeServerPortOffset(int first, int slots) {
  const int start = static_cast<int>(::getpid() % slots);
  for (int i = 0; i < slots; ++i) {
    const int candidate = first + (start + i) % slots * 10;
    if (PortsFree(candidate)) return candidate;
  }
  return first + start * 10;
}

}  // namespace si::test
