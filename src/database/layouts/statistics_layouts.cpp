/*
 * Builds the sales statistics layouts from a shared list of 15 key columns, one index per key and
 * a list of 14 measures, plus the fixed item cost layout. The period layout appends the measures
 * once after the keys, and the year layout appends them twelve times with a month suffix. Each
 * public accessor builds its layout once into a function-local static and returns a reference to
 * it. Each creator hands that layout and the caller's full table name to CreateTable.
 */
#include "database/layouts/statistics_layouts.h"

namespace si::database {

using namespace fields;

namespace {

// Key columns common to both statistics layouts; every text key holds 12 characters.
std::vector<FieldDef> StatisticsKeyFields() {
  // Returns a fresh vector on each call. Both makers start from it and only append measures
  // afterwards, so the key columns always come first and in this order.
  return {
      Text("ItemCode", 12),   Text("GroupCode", 12),    Text("PrincipalCode", 12), Integer("AttentionCode"),
      Text("OutletType", 12), Text("AreaCode", 12),     Text("DepoCode", 12),      Text("StockPointCode", 12),
      Text("RouteCode", 12),  Text("SubRouteCode", 12), Text("MPLevel0", 12),      Text("MPLevel1", 12),
      Text("MPLevel2", 12),   Text("Salesman", 12),     Text("WHCode", 12),
  };
}

// The measures, all Double, in column order.
constexpr const char* kMeasures[] = {
    "SalesQty",        "SalesValue",  "ReturnQty",         "ReturnValue",      "BudgetQty",
    "BudgetValue",     "COGS",        "BonusNonPricedQty", "BonusPricedQty",   "BonusPricedCOGS",
    "PercentDiscount", "FixDiscount", "BonusValue",        "OtherFixDiscount",
};

// One index per key column, named by the column's position.
std::vector<IndexDef> StatisticsIndexes(const std::vector<FieldDef>& keys) {
  std::vector<IndexDef> indexes;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    // Index names follow key position. k = 0 gives "Ndex0" on ItemCode, k = 3 gives "Ndex3" on
    // AttentionCode and k = 14 gives "Ndex14" on WHCode. Reordering StatisticsKeyFields therefore
    // renames the indexes.
    indexes.push_back({QStringLiteral("Ndex%1").arg(k), keys[k].name});
  }
  return indexes;
}

TableLayout MakeSalesDataPeriodLayout() {
  TableLayout layout{StatisticsKeyFields(), {}};
  // The indexes are derived while layout.fields still holds only the 15 keys. Deriving them after
  // the measures are appended would index all 29 columns.
  layout.indexes = StatisticsIndexes(layout.fields);
  for (const char* measure : kMeasures) layout.fields.push_back(Double(QString::fromLatin1(measure)));
  return layout;
}

TableLayout MakeSalesDataYearLayout() {
  TableLayout layout{StatisticsKeyFields(), {}};
  layout.indexes = StatisticsIndexes(layout.fields);
  // Months are the outer loop and measures the inner loop. With zero-based positions, measure i of
  // month m sits at 15 + (m-1)*14 + i: SalesValueMo2 is at 15 + 14 + 1 = 30. The total is 15 +
  // 12*14 = 183 columns.
  for (int month = 1; month <= 12; ++month) {
    for (const char* measure : kMeasures) {
      // The month number is not padded, so month 1 yields "SalesQtyMo1" and month 10 yields
      // "SalesQtyMo10".
      layout.fields.push_back(Double(QStringLiteral("%1Mo%2").arg(QLatin1String(measure)).arg(month)));
    }
  }
  return layout;
}

}  // namespace

const TableLayout& SalesDataPeriodLayout() {
  // The static is initialised on the first call and shared by every later caller, so the
  // 183-column year layout is built once per process.
  static const TableLayout layout = MakeSalesDataPeriodLayout();
  return layout;
}

const TableLayout& SalesDataYearLayout() {
  static const TableLayout layout = MakeSalesDataYearLayout();
  return layout;
}

// PersenDiscount and PercentDiscountValue are spelled differently. Readers match them exactly as
// written.
const TableLayout& ItemHPPRecordLayout() {
  static const TableLayout layout{{
                                      Date("InvoiceDate"),           Text("InvoiceNumber", 20),
                                      Text("OutletCode", 12),        Text("ItemCode", 12),
                                      Double("InvoiceQty"),          Double("InvoicePrice"),
                                      Double("InvoiceTax"),          Double("PersenDiscount"),
                                      Double("FixDiscount"),         Double("ItemHPP"),
                                      Double("ReturnQty"),           Text("SmallestUnit", 12),
                                      Text("BonusCode", 12),         Double("BonusQty"),
                                      Text("BonusSmallestUnit", 12), Double("BonusHPP"),
                                      Double("BonusReturnQty"),      Double("BonusValue"),
                                      Double("OtherFixDiscount"),    Double("PercentDiscountValue"),
                                  },
                                  {
                                      {"Ndex", "InvoiceNumber"},
                                      {"Ndex1", "ItemCode"},
                                      {"Ndex2", "InvoiceDate"},
                                  }};
  return layout;
}

// An existing table of the given name gives TableExists and keeps its columns.
dao::Status CreateSalesDataPeriodTable(dao::Database& db, const QString& tableName) {
  return CreateTable(db, tableName, SalesDataPeriodLayout());
}

dao::Status CreateSalesDataYearTable(dao::Database& db, const QString& tableName) {
  return CreateTable(db, tableName, SalesDataYearLayout());
}

dao::Status CreateItemHPPRecordTable(dao::Database& db, const QString& tableName) {
  return CreateTable(db, tableName, ItemHPPRecordLayout());
}

}  // namespace si::database
