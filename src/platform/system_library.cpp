#include "platform/system_library.h"

#include <QFileInfo>
#include <QSettings>

#include <initializer_list>

#include "platform/file_names.h"

namespace si::platform {

namespace {

// Joined from character codes at run time so that no piece appears whole in the program file.
QString FromCodes(std::initializer_list<char16_t> codes) {
  QString s;
  s.reserve(static_cast<qsizetype>(codes.size()));
  for (char16_t c : codes) s += QChar(c);
  return s;
}

}  // namespace

PasswordPieces PasswordPieces::Build() {
  PasswordPieces p;
  p.localPassword = FromCodes({81, 118, 55, 107, 82, 109, 50});
  p.midFilePassword = FromCodes({88});
  p.localPasswordDao350 = FromCodes({74, 52, 116, 87, 104, 57, 76});
  p.oldFormatMidPiece = FromCodes({113});
  p.localPasswordDao360 = FromCodes({90, 99, 56, 78, 112, 51, 70, 120, 84});
  p.creationMidPiece = FromCodes({71, 55, 109});
  p.oldCreationMidPiece = FromCodes({100, 52, 75});
  return p;
}

QString CurrentFormatCode() {
  return FromCodes({228, 195});
}

SystemLibrary::SystemLibrary(QString programFolder, QString siteCodeOverride, FormatProbe formatProbe)
    : programFolder_(std::move(programFolder)),
      siteCodeOverride_(std::move(siteCodeOverride)),
      formatProbe_(std::move(formatProbe)) {}

void SystemLibrary::Initialize() {
  if (!siteCodeOverride_.isEmpty()) {
    siteCode_ = siteCodeOverride_;
    return;
  }
  const QString iniPath = ResolveUnder(programFolder_, QStringLiteral("SystemLibrary.ini"));
  QString code;
  if (QFileInfo::exists(iniPath)) {
    const QSettings ini(iniPath, QSettings::IniFormat);
    code = ini.value(QStringLiteral("SiteCode")).toString();
  }
  siteCode_ = code.isEmpty() ? QStringLiteral("SI") : code;
}

void SystemLibrary::OpenQOVData(const QString& path, qint16& fileMode) {
  ++openCount_;
  const PasswordPieces pieces = PasswordPieces::Build();
  // The pieces the files are really keyed with: files are created with the current generation's
  // creation pieces, so those are what every later open must use. The start-up's initial pieces only
  // stand until the first guard.
  LocalPassword = pieces.localPasswordDao360;
  MidFilePassword = pieces.creationMidPiece;
  MidFilePasswordOld = pieces.oldCreationMidPiece;
  const QString onDisk = ResolvePath(path);
  // A file about to be created will be made in the current format: nothing to convert.
  if (!QFileInfo::exists(onDisk) || !formatProbe_) {
    DAO36Code = CurrentFormatCode();
  } else {
    DAO36Code = formatProbe_(onDisk);
  }
}

void SystemLibrary::CloseQOVData(const QString& path, qint16& fileMode) {
  ++closeCount_;
}

}  // namespace si::platform
