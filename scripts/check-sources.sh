#!/usr/bin/env bash
# Keeps the server's sources free of nested event loops and of QCoro 0.8's unsafe signal awaiting:
# every wait must be a suspension on the one flat event loop.
set -euo pipefail
cd "$(dirname "$0")/.."
if hits=$(grep -rn -E 'qCoro\(|QCoro::waitFor|processEvents|QEventLoop' src/ 2>/dev/null); then
  echo "Nested event loops or unsafe awaits in src/:" >&2
  echo "$hits" >&2
  exit 1
fi
