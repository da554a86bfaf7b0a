#pragma once

#include <QString>

#include "platform/system_library.h"

namespace si::database {

// FileMode: which password a file is keyed with. 7 = the local password (MainLocalSI, the yearly
// history files, the tips file); 0 or 1 = the shared-file password (MainSI, SvrSumSI).
enum class FileMode : qint16 { SharedUnset = 0, Shared = 1, Local = 7 };

inline bool IsLocal(FileMode mode) { return mode == FileMode::Local; }

// The process-wide password pieces of the open protocol. Every password is joined at run time from
// these pieces; none is stored whole. The guard replaces midFilePassword, midFilePasswordOld,
// localPassword and dao36Code with what the system library hands back at every open.
struct PasswordState {
  QString loginPassword;
  QString midFilePassword;
  QString midFilePasswordOld;
  QString creationMidPiece;
  QString oldCreationMidPiece;
  QString oldFormatMidPiece;
  QString localPassword;
  QString localPasswordDao350;
  QString localPasswordDao360;
  QString dao36Code;
  // The hidden maintenance mode's click counter and switch, handed to the system library.
  qint16 stealthKey = 0;
  bool stealthOpenDataBase = false;

  // The start-up's initial pieces.
  static PasswordState FromPieces(const platform::PasswordPieces& pieces, const QString& loginPassword);

  QString sharedFilePassword() const { return loginPassword + midFilePassword + loginPassword; }
  QString sharedCreationPassword() const { return loginPassword + creationMidPiece + loginPassword; }
  QString oldSharedPassword() const { return loginPassword + oldCreationMidPiece + loginPassword; }
  // The password every open of a file of this mode uses.
  QString openPassword(FileMode mode) const { return IsLocal(mode) ? localPassword : sharedFilePassword(); }
  // The password a missing file of this mode is created with.
  QString creationPassword(FileMode mode) const {
    return IsLocal(mode) ? localPasswordDao360 : sharedCreationPassword();
  }
};

}  // namespace si::database
