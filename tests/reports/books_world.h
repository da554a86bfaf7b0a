#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "dao/database.h"
#include "history_world.h"

namespace si::reports::testing {

// A number with every digit its Double holds, so a residue shows in a failure.
std::string Digits(double x);

// A row of the AR card, the AR summary, their pending twins or the archive (kind 0 where the table has
// none).
struct CardLine {
  int kind = 0;
  QString number;
  QString group;
  std::array<double, 5> amounts{};  // sales, tax, paid, credited, debited
  double owes() const { return amounts[0] + amounts[1] + amounts[4] - amounts[2] - amounts[3]; }
};

// The report world that reads what an outlet owes three ways: from its AR card as every reader takes an
// invoice row (kind 9 or 16), from its AR summary, and from the module test's reply.
class BooksWorld : public HistoryWorld {
 protected:
  QByteArray onInvoice(const QByteArray& command);

  // A note the station holds pending, of `amount` in `group`, kept for invoice `number`.
  QByteArray savePending(const QString& outlet, const QString& reference, const QString& number,
                         const QString& group, double amount);
  // `amount` of the pending note `reference` applied to invoice `number`.
  QByteArray applyPending(const QString& outlet, const QString& reference, const QString& number,
                          double amount);
  // A direct note of `amount` to invoice `number`, naming `group`, with the station's reference ("DN-" and
  // the invoice's number when none is given).
  QByteArray directNote(const QString& outlet, const QString& number, const QString& group, double amount,
                        const QString& reference = {});

  // The rows of `outlet` in `table` of `db`, the group trimmed (blank without a group column).
  std::vector<CardLine> read(dao::Database db, const QString& table, const QString& outletColumn,
                             const QString& groupColumn, const QString& outlet);
  std::vector<CardLine> card(const QString& outlet);
  std::vector<CardLine> summaryRows(const QString& outlet);

  // What the card owes in a group as the readers take it: the invoice rows carry their own payments
  // and notes.
  double cardOwes(const QString& outlet, const QString& group);
  double summaryOwes(const QString& outlet, const QString& group);
  std::string moduleTest(const QString& outlet, const QString& group);

  // The card, the summary and the module test say the outlet owes `owed` in the group.
  void expectOwes(const QString& outlet, const QString& group, double owed);
  // Each group's card, summary and module test say what the outlet owes in it, and the outlet's whole
  // card and whole summary say the sum.
  void expectGroupsOwe(const QString& outlet, const std::vector<std::pair<QString, double>>& owed);
};

}  // namespace si::reports::testing
