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
# GCC 12 destroys a braced temporary twice when it is the argument of an awaited coroutine call
# (co_await f({a, b})): name the value first.
if hits=$(grep -rnE 'co_await [A-Za-z_:.>()-]*\(\{' src/ tests/ 2>/dev/null); then
  echo "Braced temporary as the argument of an awaited call (double destruction under GCC 12):" >&2
  echo "$hits" >&2
  exit 1
fi
# The connection core stands below the serving subsystems and the command tables: nothing under src/net
# includes them, so the folders show the layering.
upper='ar|statistics|invoice|reports|integrity|schema|calendar|gl|tools|dispatch|startup|app'
if hits=$(grep -rnE "#include \"($upper)/" src/net/ 2>/dev/null); then
  echo "The connection core includes a serving subsystem or a higher layer:" >&2
  echo "$hits" >&2
  exit 1
fi
