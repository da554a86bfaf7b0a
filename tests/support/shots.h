#pragma once

#include <QDir>
#include <QString>

#include <functional>

class QWidget;

namespace si::test {

// Shows the window, lets its queued work run and saves its picture; a file that cannot be written is
// said on stderr.
bool SaveShot(QWidget& window, const QString& file);

// The main() of a picture program (scripts/screenshot.sh): `draw` writes its pictures into the folder
// named by the one argument. 0 when every picture was drawn, 1 when one was not, 2 without a folder.
int ShotsMain(int argc, char** argv, const char* program, const std::function<bool(const QDir&)>& draw);

}  // namespace si::test
