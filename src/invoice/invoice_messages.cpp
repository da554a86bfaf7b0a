/*
 * Cuts the fixed-width header and line messages into rows of the header and detail layouts. Each
 * field is a Slice: a 1-based position, a width, a column and a conversion form. Slices are
 * grouped into static Slices runs that look up their column indices against the layout once, on
 * first use. SetAll writes a run in order and stops at the first value the row refuses. Fields
 * that need more than a plain conversion are set by hand between the runs: the down-line flag, the
 * installments, bonus clearing and the sixteen discount rates. The order of runs and hand-set
 * steps therefore decides which refused column is reported.
 */
#include "invoice/invoice_messages.h"

#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::invoice {

namespace {

// How a slice's characters become a value. Trimmed and Sent store one blank for an empty text,
// while Padded stores `pad` blanks.
enum class Form {
  Day,      // a day serial
  Number,   // a number, stored in the column's type
  Trimmed,  // text without surrounding blanks
  Sent,     // text as sent, blanks included
  Padded,   // trimmed, then blank-padded to `pad` characters
};

// `position` counts from 1, `width` is how many characters are cut, `column` names the layout
// column filled, and `pad` is read only by Form::Padded.
struct Slice {
  int position;
  int width;
  const char* column;
  Form form;
  int pad = 0;
};

// Keeps an empty text out of a column. For example, a field of 20 blanks trimmed to "" is stored
// as " ".
QString OneBlankIfEmpty(QString text) {
  return text.isEmpty() ? QStringLiteral(" ") : text;
}

QString Cut(const QString& message, int position, int width) {
  return text::Mid(message, position, width);
}

// Day and Number go through the same blank-tolerant number parse, so a blank field yields day 0 or
// 0. Day wraps the result as a date serial and Number as a double. Sent keeps inner and trailing
// blanks, so a 50-character address is stored at 50 characters.
dao::Value ValueOf(const QString& message, const Slice& s) {
  const QString slice = Cut(message, s.position, s.width);
  switch (s.form) {
    case Form::Day:
      return dao::Value::date(text::ParseNumber(slice));
    case Form::Number:
      return dao::Value::dbl(text::ParseNumber(slice));
    case Form::Trimmed:
      return dao::Value::text(OneBlankIfEmpty(text::Trim(slice)));
    case Form::Sent:
      return dao::Value::text(OneBlankIfEmpty(slice));
    // With pad 12, "  AB " trims to "AB" and gets ten blanks appended. An empty field becomes
    // twelve blanks rather than the single blank of the other text forms.
    case Form::Padded: {
      // Padding never cuts: a code longer than its column is refused by the column.
      const QString trimmed = text::Trim(slice);
      return dao::Value::text(trimmed.size() >= s.pad ? trimmed : text::PadRight(trimmed, s.pad));
    }
  }
  // Reached only for a Form value outside the enumeration, and yields a default Value.
  return {};
}

// A run of slices with their columns' positions in the layout, resolved once.
struct Slices {
  // Parallel to `columns`: entry i of each describes the same field.
  std::vector<Slice> slices;
  // columns[i] is the layout index of slices[i].column, so the two vectors always have the same
  // length and order.
  std::vector<int> columns;
  // Resolves every column name once. Because each Slices object is a function-local static, the
  // name lookup happens on the first parse only.
  Slices(const RowLayout& layout, std::initializer_list<Slice> list) : slices(list) {
    for (const Slice& s : slices) columns.push_back(layout.indexOf(QLatin1String(s.column)));
  }
};

// Declared ahead so ParseInvoiceHeaderMessage can hand off to it. It is defined after the public
// function.
dao::Result<LayoutRow> FinishHeader(LayoutRow& row, const QString& m, HeaderMessageForm form);

// Writes slices[i] into columns[i] in run order. On the first refused value it returns that status
// and leaves the columns already written as set; every caller then returns the error and drops the
// row.
dao::Status SetAll(LayoutRow& row, const QString& message, const Slices& run) {
  for (std::size_t i = 0; i < run.slices.size(); ++i) {
    if (auto set = row.setAt(run.columns[i], ValueOf(message, run.slices[i])); !set.ok()) return set;
  }
  return {};
}

}  // namespace

// Builds the header in three parts: run1, then the down-line and installment fields for the intake
// form, then FinishHeader for the shared tail. The Resent form skips the middle part.
dao::Result<LayoutRow> ParseInvoiceHeaderMessage(const QString& m, HeaderMessageForm form) {
  LayoutRow row(HeaderRowLayout());
  using F = Form;
  // The columns in the order the header has always been filled, so the first refused value is the
  // one reported.
  static const Slices run1(HeaderRowLayout(), {
                                                  {1, 20, "DateInvoice", F::Day},
                                                  {21, 20, "NumberInvoice", F::Trimmed},
                                                  {41, 20, "OutletCode", F::Trimmed},
                                                  {61, 20, "OutletType", F::Trimmed},
                                                  {341, 20, "UnderSubRoute", F::Sent},
                                                  {81, 20, "CreditTerm", F::Number},
                                                  {101, 20, "CreditRemain", F::Number},
                                                  {121, 20, "TypeOfThisFile", F::Number},
                                                  {141, 20, "SalesmanCode", F::Trimmed},
                                                  {301, 20, "ReferenceNumber", F::Trimmed},
                                                  {321, 20, "SalesmanTitle", F::Trimmed},
                                                  {361, 54, "Hierarchie", F::Sent},
                                                  {161, 20, "TotalItemDiscountAmount", F::Number},
                                                  {181, 20, "TotalTaxAmount", F::Number},
                                                  {201, 20, "TotalExtraDiscountAmount", F::Number},
                                                  {221, 20, "TotalNetValue", F::Number},
                                                  {241, 20, "PaymentMethod", F::Number},
                                                  {261, 20, "TermOfPayment", F::Number},
                                                  {281, 20, "NumberOfItem", F::Number},
                                                  {461, 50, "OutletName", F::Sent},
                                                  {511, 100, "GeoHierarchie", F::Sent},
                                                  {611, 20, "CustPriceSetting", F::Number},
                                                  {631, 50, "CustAddr1", F::Sent},
                                                  {681, 50, "CustAddr2", F::Sent},
                                                  {731, 20, "CustCity", F::Sent},
                                                  {751, 20, "CustRegion", F::Sent},
                                                  {771, 20, "CustCountry", F::Sent},
                                                  {791, 20, "CustZip", F::Sent},
                                                  {811, 20, "CustPhone1", F::Sent},
                                                  {831, 20, "CustPhone2", F::Sent},
                                                  {851, 20, "CustFax", F::Sent},
                                                  {871, 20, "CustTaxNumber", F::Sent},
                                                  {931, 50, "CompanyName", F::Sent},
                                                  {981, 50, "CompanyAddress1", F::Sent},
                                                  {1031, 50, "CompanyAddress2", F::Sent},
                                                  {1081, 20, "CompanyCity", F::Sent},
                                                  {1101, 20, "CompanyRegion", F::Sent},
                                                  {1121, 20, "CompanyCountry", F::Sent},
                                                  {1141, 20, "CompanyZip", F::Sent},
                                                  {1161, 20, "CompanyTaxCode", F::Sent},
                                                  {1181, 20, "CompanyTaxNumberStart", F::Sent},
                                                  {1201, 20, "CompanyTaxNumberEnd", F::Sent},
                                                  {1221, 20, "CompanyTaxNumberUsed", F::Sent},
                                                  {1241, 50, "CompanyTaxAssignedNumber", F::Sent},
                                                  {1291, 50, "CompanyTaxAssignedDate", F::Sent},
                                                  {1341, 50, "TaxNumber", F::Sent},
                                                  {1391, 50, "OtherTaxProperties", F::Sent},
                                                  {1451, 20, "CreditLimit", F::Number},
                                                  {1471, 20, "SubTotalAmount", F::Number},
                                                  {1491, 20, "TotalCOGS", F::Number},
                                                  {1511, 20, "WareHouseCode", F::Trimmed},
                                                  {1531, 20, "GroupProduct", F::Padded, 12},
                                              });
  // run1 fills UnderSubRoute (341) before CreditTerm (81), and cuts OtherTaxProperties at 1391
  // with width 50.
  dao::Status s = SetAll(row, m, run1);
  if (!s.ok()) return s.error();
  if (form == HeaderMessageForm::Resent) {
    // A re-sent header carries OtherTaxProperties in 20 characters. The 50-character value run1
    // just stored is therefore overwritten with 1391..1410 alone.
    s = row.set(QStringLiteral("OtherTaxProperties"), dao::Value::text(OneBlankIfEmpty(Cut(m, 1391, 20))));
    if (!s.ok()) return s.error();
    return FinishHeader(row, m, form);
  }

  // A down-line customer code marks the invoice as having one.
  const QString downLine = text::Trim(Cut(m, 1551, 20));
  // A blank field 1551..1570 stores HasDownLine 0 and twelve blanks as DownLineCustomer. Otherwise
  // HasDownLine is 1 and the trimmed code is stored without padding.
  if (downLine.isEmpty()) {
    s = row.set(QStringLiteral("HasDownLine"), dao::Value::integer(0));
    if (s.ok())
      s = row.set(QStringLiteral("DownLineCustomer"), dao::Value::text(QString(12, QLatin1Char(' '))));
  } else {
    s = row.set(QStringLiteral("HasDownLine"), dao::Value::integer(1));
    if (s.ok()) s = row.set(QStringLiteral("DownLineCustomer"), dao::Value::text(downLine));
  }
  if (!s.ok()) return s.error();

  // No installments means no interval either, whatever the message holds there.
  const double installments = text::ParseNumber(Cut(m, 1571, 5));
  // Both fields are five characters wide: installments at 1571..1575 and the interval right after,
  // at 1576..1580. A blank installments field parses as 0 and so also zeroes the interval.
  s = row.set(QStringLiteral("Installment"), dao::Value::dbl(installments));
  if (s.ok()) {
    const double interval = installments == 0 ? 0 : text::ParseNumber(Cut(m, 1576, 5));
    s = row.set(QStringLiteral("InstallmentInterval"), dao::Value::dbl(interval));
  }
  if (!s.ok()) return s.error();
  // The intake form continues into the same tail as the Resent form, with CallsBy added at its
  // end.
  return FinishHeader(row, m, form);
}

namespace {

// Fills the columns both header forms share: run2, the customer group, run3 and UserID, then
// CallsBy for the intake form only. It takes the caller's row by reference and moves it into the
// result.
dao::Result<LayoutRow> FinishHeader(LayoutRow& row, const QString& m, HeaderMessageForm form) {
  using F = Form;
  static const Slices run2(HeaderRowLayout(), {
                                                  {1591, 50, "CustTaxName", F::Sent},
                                                  {1641, 50, "CustTaxAddr1", F::Sent},
                                                  {1691, 50, "CustTaxAddr2", F::Sent},
                                                  {1741, 20, "CustTaxCity", F::Sent},
                                                  {1761, 20, "CustTaxRegion", F::Sent},
                                                  {1781, 20, "CustTaxCountry", F::Sent},
                                                  {1801, 20, "CustTaxZip", F::Sent},
                                                  {1891, 5, "Status", F::Number},
                                              });
  // run2 ends with Status, a five-character number at 1891..1895.
  dao::Status s = SetAll(row, m, run2);
  if (!s.ok()) return s.error();

  // The customer group may be refused without failing the header: the row is staged without it.
  const QString group = Cut(m, 1911, 20);
  (void)row.set(QStringLiteral("CustGroupCode"),
                dao::Value::text(text::Trim(group).isEmpty() ? QStringLiteral(" ") : group));

  // Before run3, CustGroupCode was stored untrimmed if it holds any non-blank character, and as
  // one blank otherwise. run3 then fills the name columns and reads SecondDate (2191..2210) as a
  // day serial, like DateInvoice.
  static const Slices run3(HeaderRowLayout(), {
                                                  {1931, 50, "OutletTypeName", F::Sent},
                                                  {1981, 50, "WarehouseName", F::Sent},
                                                  {2031, 50, "CustGroupName", F::Sent},
                                                  {2081, 20, "SupervisorCode", F::Sent},
                                                  {2101, 50, "SupervisorName", F::Sent},
                                                  {2151, 20, "RefTaxInvCode", F::Sent},
                                                  {2171, 20, "RefTaxInvNumber", F::Sent},
                                                  {2191, 20, "SecondDate", F::Day},
                                              });
  s = SetAll(row, m, run3);
  if (!s.ok()) return s.error();

  // The message carries no user; the column must not stay empty.
  s = row.set(QStringLiteral("UserID"), dao::Value::text(QStringLiteral(" ")));
  if (!s.ok()) return s.error();
  // A re-sent header ends here, leaving CallsBy as the layout starts it.
  if (form == HeaderMessageForm::Resent) return std::move(row);
  // CallsBy is cut at 2219..2238, not right after SecondDate, and is stored as sent or as one
  // blank.
  const QString callsBy = Cut(m, 2219, 20);
  s = row.set(QStringLiteral("CallsBy"),
              dao::Value::text(text::Trim(callsBy).isEmpty() ? QStringLiteral(" ") : callsBy));
  if (!s.ok()) return s.error();
  // std::move is needed because `row` is a reference parameter. The caller's row is left
  // moved-from, but the caller returns this result at once.
  return std::move(row);
}

}  // namespace

// Builds a line row in order: run4, bonus clearing, run5, the sixteen discount rates, then run6.
// The first refused value ends it.
dao::Result<LayoutRow> ParseInvoiceDetailMessage(const QString& m) {
  LayoutRow row(DetailRowLayout());
  using F = Form;
  static const Slices run4(DetailRowLayout(), {
                                                  {1, 20, "InvoiceDate", F::Day},
                                                  {21, 20, "InvoiceNumber", F::Trimmed},
                                                  {41, 20, "StressedItemCode", F::Number},
                                                  {61, 20, "ItemCode", F::Trimmed},
                                                  {81, 50, "ItemDesc", F::Trimmed},
                                                  {131, 20, "OrderQty", F::Number},
                                                  {151, 20, "Package", F::Trimmed},
                                                  {171, 20, "SatuanPembagi", F::Number},
                                                  {191, 20, "PriceSet", F::Number},
                                                  {211, 20, "PriceTax", F::Number},
                                                  {231, 20, "COGS", F::Number},
                                                  {251, 20, "PersenDiscount", F::Number},
                                                  {271, 20, "FixDiscount", F::Number},
                                                  {291, 20, "BonusCode", F::Trimmed},
                                                  {311, 20, "BonusPackage", F::Trimmed},
                                                  {331, 20, "BonusQty", F::Number},
                                                  {351, 20, "BonusPricedItem", F::Number},
                                                  {371, 20, "BonusCOGS", F::Number},
                                                  {391, 20, "BonusRelateToSalesQty", F::Number},
                                                  {411, 20, "BonusContainedSmallUnit", F::Number},
                                                  {431, 20, "GroupProduct", F::Trimmed},
                                                  {451, 20, "PrincipalCode", F::Trimmed},
                                                  {471, 20, "BonusGroupProduct", F::Sent},
                                                  {491, 20, "BonusPrincipalCode", F::Sent},
                                                  {511, 20, "COGSTaxExcl", F::Number},
                                              });
  dao::Status s = SetAll(row, m, run4);
  // Up to here, BonusGroupProduct and BonusPrincipalCode hold their text as sent, even for a line
  // without bonus goods.
  if (!s.ok()) return s.error();

  // A line without bonus goods carries no bonus texts, whatever the message holds for them.
  if (text::Trim(row.text(QStringLiteral("BonusCode"))).isEmpty()) {
    // BonusCode is read back as stored, and Trimmed stored an empty code as one blank, so the trim
    // is what detects it. All four bonus texts, including the two Sent ones, then become one
    // blank.
    for (const char* column : {"BonusCode", "BonusPackage", "BonusGroupProduct", "BonusPrincipalCode"}) {
      s = row.set(QLatin1String(column), dao::Value::text(QStringLiteral(" ")));
      if (!s.ok()) return s.error();
    }
  }

  static const Slices run5(DetailRowLayout(), {
                                                  {531, 12, "SubCustomerCode", F::Padded, 12},
                                                  {551, 10, "SIAccessConfirmedNumber", F::Padded, 10},
                                                  {571, 20, "BonusValue", F::Number},
                                                  {591, 20, "Content", F::Number},
                                              });
  // In run5 each width equals its pad, so the trimmed code never exceeds it and is always stored
  // at exactly 12 or 10 characters. For example, "  A7" in 531..542 becomes "A7" followed by ten
  // blanks.
  s = SetAll(row, m, run5);
  if (!s.ok()) return s.error();

  // Characters 611..770 hold sixteen rates of ten characters each.
  const QString discounts = Cut(m, 611, 160);
  // Looked up once. The rates are written to the sixteen columns starting at Disc1 in layout
  // order, so Disc1..Disc16 must stay adjacent and in order in DetailRowLayout.
  static const int firstDiscount = DetailRowLayout().indexOf(QStringLiteral("Disc1"));
  for (int k = 1; k <= 16; ++k) {
    // Rate k sits at offset 1 + 10*(k-1) of the cut. For example, k = 3 reads 21..30 of the cut,
    // which is 631..640 of the message.
    const double rate = text::ParseNumber(text::Mid(discounts, 1 + 10 * (k - 1), 10));
    s = row.setAt(firstDiscount + k - 1, dao::Value::dbl(rate));
    if (!s.ok()) return s.error();
  }

  static const Slices run6(DetailRowLayout(), {
                                                  {771, 1, "IncrementalMethod", F::Number},
                                                  {772, 1, "ProtectProgram", F::Number},
                                                  {773, 1, "DiscountBeforeTaxMethod", F::Number},
                                                  {774, 1, "InvoiceIncludeBonus", F::Number},
                                                  {781, 20, "PersenDiscountValue", F::Number},
                                                  {801, 20, "TaxValue", F::Number},
                                                  {821, 50, "GroupProductName", F::Sent},
                                                  {871, 50, "PrincipalName", F::Sent},
                                              });
  // run6 reads four one-character flags at 771..774, directly after the discount block, then
  // amounts and names from 781.
  s = SetAll(row, m, run6);
  if (!s.ok()) return s.error();
  // The whole line row is built; 921..940 is left for LineNumberOf.
  return row;
}

std::optional<qint32> LineNumberOf(const QString& lineMessage) {
  // The same blank-tolerant parse gives a double, and text::ToInt32 does the rounding and the
  // 32-bit range check. A blank field therefore gives 0.
  return text::ToInt32(text::ParseNumber(text::Mid(lineMessage, 921, 20)));
}

}  // namespace si::invoice
