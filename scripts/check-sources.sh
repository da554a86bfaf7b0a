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
# Qt Widgets only under ui/ folders: the other libraries build without Widgets' include folders, so
# the server's logic and its tests never need a display. Widgets headers are the names in Qt's own
# QtWidgets include folder (a fixed list of the usual ones where that folder cannot be found).
widgets_headers=""
for dir in "$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || true)/QtWidgets" /usr/include/*/qt6/QtWidgets \
  /usr/include/qt6/QtWidgets; do
  if [[ -d $dir ]]; then
    widgets_headers=$(ls "$dir")
    break
  fi
done
if [[ -z $widgets_headers ]]; then
  widgets_headers=$(printf '%s\n' QAbstractButton QApplication QBoxLayout QCheckBox QComboBox QDialog \
    QDialogButtonBox QFrame QGridLayout QGroupBox QHBoxLayout QLabel QLayout QLineEdit QListWidget \
    QMainWindow QMenu QMenuBar QMessageBox QPlainTextEdit QProgressBar QPushButton QRadioButton \
    QSpinBox QStatusBar QTableWidget QTextEdit QToolBar QVBoxLayout QWidget)
fi
include_line='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]'
if hits=$(grep -rnE --include='*.h' --include='*.cpp' "$include_line" src/ |
  awk -v list="$widgets_headers" '
    BEGIN { n = split(list, names, "\n"); for (i = 1; i <= n; i++) widgets[names[i]] = 1 }
    {
      file = substr($0, 1, index($0, ":") - 1)
      if (file ~ /\/ui\//) next
      if (!match($0, /include[[:space:]]*[<"][^>"]+/)) next
      name = substr($0, RSTART, RLENGTH)
      sub(/^include[[:space:]]*[<"]/, "", name)
      if ((name in widgets) || name ~ /^QtWidgets(\/|$)/) print
    }' | grep .); then
  echo "Qt Widgets headers outside a ui/ folder in src/:" >&2
  echo "$hits" >&2
  exit 1
fi
