#pragma once

#include <QtGlobal>

namespace si::app {

// A TCP port moved by the --port-offset of the command line.
inline quint16 WithOffset(quint16 port, int offset) {
  return static_cast<quint16>(port + offset);
}

}  // namespace si::app
