/*
 * Works out which GL account and department each mapping slot gets for a transaction by walking
 * the chart's mapping levels as a small state machine. FindGLAccountMapping builds a Lookup, and
 * its run loop dispatches on Step until Found or NotFound. Each level method queries the chart at
 * the current warehouse key w_ and returns the next step. The transaction type picks the start
 * level and whether the warehouse's own rows are skipped. Found copies the matched row's accounts
 * and departments; NotFound yields empty slots.
 */
#include "gl/account_mapping.h"

#include <algorithm>
#include <initializer_list>

#include "text/fixed_width.h"

namespace si::gl {

namespace {

// Found and NotFound end run's loop; each other value names the level tried next.
enum class Step { Item, Group, Principal, General, Retry, Found, NotFound };

// Twenty blanks: the warehouse code of chart rows that apply to every warehouse. It trims to
// empty, so Blank(w_) is true once w_ holds it.
const QString kEveryWarehouse(20, QLatin1Char(' '));

bool In(qint16 type, std::initializer_list<int> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

bool Blank(const QString& text) {
  return text::Trim(text).isEmpty();
}

// The slot whose account a general row must show in the chart of accounts (1-based), 0 for none.
int KeySlot(qint16 type) {
  if (In(type, {8, 15, 19, 26, 27})) return 2;
  if (type == 13) return 1;
  if (In(type, {22, 24})) return 7;
  if (In(type, {2, 3})) return 8;
  return 0;
}

class Lookup {
 public:
  Lookup(const GLChart& chart, qint16 type, QString warehouse, QString principal, QString group, QString item)
      : chart_(chart),
        type_(type),
        callWarehouse_(std::move(warehouse)),
        principal_(std::move(principal)),
        group_(std::move(group)),
        item_(std::move(item)) {
    // A principal given as "$general$" in any case, with blanks around it, is cleared, so
    // principal() treats it as no principal.
    if (text::Trim(principal_).toLower() == QLatin1String("$general$")) principal_.clear();
  }

  AccountMappingSlots run() {
    w_ = callWarehouse_;
    Step step = start(true);
    // The loop always ends because retry() switches to kEveryWarehouse at most once; the next
    // retry finds w_ blank and returns NotFound.
    while (step != Step::Found && step != Step::NotFound) {
      switch (step) {
        case Step::Item: step = item(); break;
        case Step::Group: step = group(); break;
        case Step::Principal: step = principal(); break;
        case Step::General: step = general(); break;
        case Step::Retry: step = retry(); break;
        default: break;
      }
    }
    return step == Step::Found ? result_ : AccountMappingSlots{};
  }

 private:
  // For example, type 27 starts at principal with every-warehouse rows. Type 13 with a blank
  // warehouse goes straight to general. Type 5 with no item code retries at once.
  Step start(bool firstPass) {
    if (In(type_, {8, 26, 27, 28, 29})) {
      w_ = kEveryWarehouse;
      return Step::Principal;
    }
    if (In(type_, {7, 12, 14, 15, 18, 19})) {
      w_ = kEveryWarehouse;
      return Step::General;
    }
    if (In(type_, {2, 3, 4, 20, 21})) {
      w_ = kEveryWarehouse;
      return Step::Group;
    }
    if (type_ == 13 && Blank(callWarehouse_)) return Step::General;
    // The second pass keeps the rows for every warehouse.
    if (firstPass) w_ = callWarehouse_;
    return Blank(item_) ? Step::Retry : Step::Item;
  }

  // Only account and dept are copied; the row's journal entries are used just for the checks in
  // principal() and general().
  Step take(const MappingSlots& row) {
    result_.account = row.account;
    result_.dept = row.dept;
    return Step::Found;
  }

  Step item() {
    const MappingSlots* row = chart_.find(type_, w_, MappingLevel::Item, item_);
    if (row && row->usable()) return take(*row);
    return Blank(group_) ? Step::Retry : Step::Group;
  }

  // A group row that exists but is not usable ends the lookup with NotFound, without trying
  // principal or the every-warehouse rows.
  Step group() {
    const MappingSlots* row = chart_.find(type_, w_, MappingLevel::Group, group_);
    if (!row) return Step::Principal;
    return row->usable() ? take(*row) : Step::NotFound;
  }

  Step principal() {
    // With no principal, types 8, 26, 27 and 28 fall through to general; type 29 and others retry.
    if (Blank(principal_)) return In(type_, {8, 26, 27, 28}) ? Step::General : Step::Retry;
    const MappingSlots* row = chart_.find(type_, w_, MappingLevel::Principal, principal_);
    if (!row) return Step::General;
    // Types 2 and 3 need slot 8 (index 7) mapped with both an account and a journal at the
    // principal level; a row lacking either ends with NotFound.
    if (In(type_, {2, 3}) && (row->account[7].isEmpty() || row->journal[7].isEmpty())) return Step::NotFound;
    return row->usable() ? take(*row) : Step::NotFound;
  }

  Step general() {
    const MappingSlots* row = chart_.find(type_, w_, MappingLevel::General, QString());
    if (!row || !row->usable()) return Step::Retry;
    // For example, type 22 checks index 6: the slot's account and journal must be present, and the
    // account with its department must exist in the chart, or the lookup retries.
    if (const int slot = KeySlot(type_); slot != 0) {
      const int i = slot - 1;
      if (row->account[i].isEmpty() || row->journal[i].isEmpty()) return Step::Retry;
      if (!chart_.hasAccount(row->account[i], row->dept[i])) return Step::Retry;
    }
    return take(*row);
  }

  Step retry() {
    // A blank call warehouse means the first pass already used blank rows, so there is no second
    // pass.
    if (Blank(w_) || Blank(callWarehouse_)) return Step::NotFound;
    w_ = kEveryWarehouse;
    return start(false);
  }

  const GLChart& chart_;
  qint16 type_;
  QString callWarehouse_;
  QString principal_;
  QString group_;
  QString item_;
  QString w_;
  AccountMappingSlots result_;
};

}  // namespace

AccountMappingSlots FindGLAccountMapping(const GLChart& chart, qint16 typeOfTransaction,
                                         const QString& warehouse, const QString& principal,
                                         const QString& group, const QString& item) {
  return Lookup(chart, typeOfTransaction, warehouse, principal, group, item).run();
}

}  // namespace si::gl
