#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

#include "dao/database.h"

namespace si::database {
class OpenProtocol;
}
namespace si::platform {
class Prompter;
}

// The GL account window (GLAccountSetting) without its widgets: four GL account codes per principal of
// ServerMasterPrincipal<Site>, kept in ServerPrincipalGLAccount<Site> of the summary database, one row
// per principal.
namespace si::gl {

enum class GLAccountLoad {
  Loaded,
  NoPrincipals,  // "No Principals found": nothing made
  Failed,        // the file or a table did not open; the message told why
};

// The four code boxes, in order: SI debit, SI credit, tax debit, tax credit.
inline constexpr int kCodeBoxes = 4;
using CodeTexts = std::array<QString, kCodeBoxes>;

struct PrincipalCodes {
  QString code;  // ItemCodeGL, trimmed
  QString name;  // Name as stored
  CodeTexts codes;
  QDate dateUpdate;
};

class GLAccountSettingLogic {
 public:
  GLAccountSettingLogic(database::OpenProtocol& protocol, platform::Prompter& prompter, QDate workingDate);

  // OpenGLAccountSetting: opens the summary file (made when missing) and the principal list, then every
  // principal gets its row when it has none (LoadPrincipalGLAccounts) and the first is chosen.
  GLAccountLoad OpenGLAccountSetting();

  const std::vector<PrincipalCodes>& principals() const { return principals_; }
  QStringList chooserEntries() const;
  int chosen() const { return chosen_; }
  void choose(int index);
  // What the window shows of the chosen principal.
  QString nameText() const;
  QString lastUpdateText() const;
  CodeTexts shownCodes() const;

  // SaveGLAccountCodes, when the focus leaves a code box: every box that is not blank is stored (trimmed)
  // for the chosen principal with the WorkingDate; a blank box keeps the stored code, which the window
  // then shows.
  dao::Status SaveGLAccountCodes(const CodeTexts& boxes);

  // Moving between the boxes: Enter goes on to the next box, after the last to the chooser (-1); the
  // arrow keys as the window's design wants them.
  static int boxAfterEnter(int box);
  static int boxAfterUp(int box);
  static int boxAfterDown(int box);

  void close() { db_.close(); }

 private:
  dao::Status LoadPrincipalGLAccounts(const std::vector<std::pair<QString, QString>>& list);

  database::OpenProtocol& protocol_;
  platform::Prompter& prompter_;
  QDate workingDate_;
  dao::Database db_;
  QString table_;
  std::vector<PrincipalCodes> principals_;
  int chosen_ = -1;
};

// The table's layout: NoUrut, ItemCodeGL, DebetCode, CreditCode, TaxDebetCode, TaxCreditCode,
// DateUpdate; indexes Ndex (NoUrut), Ndex1 (ItemCodeGL).
dao::Status CreateGLAccountTable(dao::Database& db, const QString& table);

}  // namespace si::gl
