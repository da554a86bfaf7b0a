#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "dao/database.h"
#include "dao/result.h"

// The staged invoice as the statistics read it from the slot's staging tables in SvrSumSI.
namespace si::statistics {

struct StagedHeader {
  QString GeoHierarchie;  // area, depot, stock point, route: 20 characters each from 1, 21, 41, 61
  QString Hierarchie;     // market levels 0, 1, 2: 12 characters each from 7, 25, 43
  QString UnderSubRoute;
  QString SalesmanCode;
  QString WareHouseCode;
  QString OutletType;
  std::optional<qint64> TypeOfThisFile;  // nullopt when the column holds no value
  double TotalExtraDiscountAmount = 0;   // the invoice's extra discount; missing counts as 0
};

// A staged line. Missing numbers count as 0, except the three the net value is made of, which make the
// net value 0 when one is missing.
struct StagedLine {
  QString ItemCode;
  QString GroupProduct;
  QString PrincipalCode;
  QString BonusCode;
  QString BonusGroupProduct;
  QString BonusPrincipalCode;
  std::optional<double> OrderQty;  // sales units
  std::optional<double> PriceSet;  // per sales unit, tax included
  std::optional<double> PriceTax;  // tax percentage
  double SatuanPembagi = 0;        // smallest units per sales unit
  double COGS = 0;
  double PersenDiscountValue = 0;  // amount of the percentage discount
  double FixDiscount = 0;
  double BonusQty = 0;
  double BonusCOGS = 0;  // 0 marks bonus goods that are not priced
  double BonusValue = 0;
};

// tmpInvoiceHeader<slot> and tmpInvoiceDetail<slot>.
QString StagedHeaderTable(int slot);
QString StagedDetailTable(int slot);

// The first (only) header row; a missing table or row is an error.
dao::Result<StagedHeader> ReadStagedHeader(dao::Database& summaryDb, int slot);
// The lines in the order they were received (stored order).
dao::Result<std::vector<StagedLine>> ReadStagedLines(dao::Database& summaryDb, int slot);

}  // namespace si::statistics
