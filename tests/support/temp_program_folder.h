#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace si::test {

// A program folder (the server's App.Path) that lives for one test.
class TempProgramFolder {
 public:
  TempProgramFolder() = default;
  QString path() const { return dir_.path(); }
  QString file(const QString& relative) const { return QDir(dir_.path()).filePath(relative); }
  bool valid() const { return dir_.isValid(); }

 private:
  QTemporaryDir dir_;
};

}  // namespace si::test
