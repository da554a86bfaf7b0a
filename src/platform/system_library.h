#pragma once

#include <QString>

#include <functional>

// Stand-in for the suite's system component that hands out the installation code and the database
// password pieces around every database open. Its values must agree with the pieces the start-up
// builds (PasswordPieces); this stand-in hands back the current generation's pieces and reports the
// format code of the file being opened.
namespace si::platform {

// The password pieces the start-up builds (lengths fixed by the open protocol: 7, 1, 7, 1, 9, 3, 3).
struct PasswordPieces {
  QString localPassword;        // 7: initial local password, replaced at the first guard
  QString midFilePassword;      // 1: initial middle piece, replaced at the first guard
  QString localPasswordDao350;  // 7: local files of the older format
  QString oldFormatMidPiece;    // 1: shared files of the older format
  QString localPasswordDao360;  // 9: creation password of local files
  QString creationMidPiece;     // 3: creation and re-key target of shared files
  QString oldCreationMidPiece;  // 3: previous generation, source of the re-key
  static PasswordPieces Build();
};

// The format code of files in the current format: the two characters of codes 228 and 195.
QString CurrentFormatCode();

class SystemLibrary {
 public:
  // formatProbe reads the format code stored in a database file ("" when it has none or is
  // missing); the database layer supplies it.
  using FormatProbe = std::function<QString(const QString& path)>;

  SystemLibrary(QString programFolder, QString siteCodeOverride, FormatProbe formatProbe);

  // The initialising operation: reads the installation code from the override or from
  // "SystemLibrary.ini" in the program folder (key "SiteCode"); a missing code is "SI".
  void Initialize();
  QString SiteCode() const { return siteCode_; }

  // Properties set by the data-file guard before OpenQOVData, some read back after it.
  qint16 StealthKey = 0;
  bool StealthOpenDataBase = false;
  QString LocalPassword;
  QString LocalPasswordDao350;
  QString LocalPasswordDao360;
  QString MidFilePassword;
  QString MidFilePasswordOld;
  QString DAO36Code;

  // Hands back the pieces to use (LocalPassword, MidFilePassword, MidFilePasswordOld) and the
  // format code of the file at path (DAO36Code). path may be spelled with "\\" and any letter case;
  // the probe gets the file's path on disk. A file that does not exist (about to be created), or no
  // probe at all, gives CurrentFormatCode(). fileMode is not changed by this stand-in.
  void OpenQOVData(const QString& path, qint16& fileMode);
  void CloseQOVData(const QString& path, qint16& fileMode);

  int openCount() const { return openCount_; }
  int closeCount() const { return closeCount_; }

 private:
  QString programFolder_;
  QString siteCodeOverride_;
  FormatProbe formatProbe_;
  QString siteCode_;
  int openCount_ = 0;
  int closeCount_ = 0;
};

}  // namespace si::platform
