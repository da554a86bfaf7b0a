#pragma once

#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "dao/query.h"

// The five sales-statistics tables and how a row of each is addressed. Every posting adds to one row of
// one table at a time: the row of a kind for a StatisticsRowKey, found by the kind's select keys or
// created with the kind's creation columns and every measure at 0.
namespace si::statistics {

enum class SalesDataKind { Geo = 1, MP = 2, Group = 3, OutletType = 4, ALL = 5 };
// Always visited in this order.
inline constexpr std::array<SalesDataKind, 5> kSalesDataKinds = {
    SalesDataKind::Geo, SalesDataKind::MP, SalesDataKind::Group, SalesDataKind::OutletType,
    SalesDataKind::ALL};

// The text key columns of the statistics tables (AttentionCode, the integer key, is never written).
enum class KeyColumn {
  ItemCode,
  GroupCode,
  PrincipalCode,
  AreaCode,
  DepoCode,
  StockPointCode,
  RouteCode,
  SubRouteCode,
  MPLevel0,
  MPLevel1,
  MPLevel2,
  Salesman,
  OutletType,
  WHCode,
};
inline constexpr int kKeyColumnCount = 14;
// Characters a key column holds.
inline constexpr int kKeyWidth = 12;

QString KeyColumnName(KeyColumn column);

struct KindInfo {
  SalesDataKind kind;
  const char* tableName;                   // the table's name before its PeriodCode or year
  std::vector<KeyColumn> selectKeys;       // compared in the select, in this order
  std::vector<KeyColumn> creationColumns;  // written when a row is created, in this order
  dao::SqlFragment selectCondition;        // selectKeys in order, each "= ?"
};

const KindInfo& InfoOf(SalesDataKind kind);

// A period table: the kind's name + the week's PeriodCode; a year table: the kind's name + yyyy.
QString PeriodTableName(SalesDataKind kind, const QString& periodCode);
QString YearTableName(SalesDataKind kind, const QString& year);

// The current week as the statistics name their tables: its PeriodCode (yyyy, period month, local week),
// the year and the period month 1..12.
struct StatisticsPeriod {
  QString periodCode;
  QString year;
  int month = 0;
};
// nullopt unless the code is eight digits with a period month of 01 to 12: without a current week
// nothing is posted or prepared.
std::optional<StatisticsPeriod> StatisticsPeriodOf(const QString& periodCode);

}  // namespace si::statistics
