/*
 * Builds the start-up PasswordState by copying the login password and the system library's pieces
 * field by field. midFilePasswordOld, dao36Code and the stealth fields keep their member defaults.
 */
#include "database/password_state.h"

namespace si::database {

PasswordState PasswordState::FromPieces(const platform::PasswordPieces& pieces, const QString& loginPassword) {
  PasswordState state;
  state.loginPassword = loginPassword;
  state.midFilePassword = pieces.midFilePassword;
  state.creationMidPiece = pieces.creationMidPiece;
  state.oldCreationMidPiece = pieces.oldCreationMidPiece;
  state.oldFormatMidPiece = pieces.oldFormatMidPiece;
  state.localPassword = pieces.localPassword;
  state.localPasswordDao350 = pieces.localPasswordDao350;
  state.localPasswordDao360 = pieces.localPasswordDao360;
  return state;
}

}  // namespace si::database
