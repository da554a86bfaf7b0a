/*
 * Spells out, as comma-separated text, the expected column list of each table, and for many of
 * them an index list too, so a check of a created table can be held against a layout that does not
 * come from the creating code. Each table has a ...Fields constant, and where indexes are listed,
 * a ...Indexes constant beside it. The sales-data tables are split into three parts: their shared
 * key columns, one set of measures per period, and the year table's measures repeated month by
 * month. Nothing is computed or shared at run time. The values are inline constexpr pointers to
 * string literals, so every file that includes the header refers to the same definitions.
 */
#pragma once

// The table layouts as the file format fixes them, written out independently of the code that creates
// them: "Name Type" entries in column order (Type: Text(n), Integer = 16-bit, Long = 32-bit, Single,
// Double, Date), and "IndexName Column" entries in creation order.
namespace si::database::test {

// ServerConfirmNumber is Double here, while the invoice log and AR card lists give it as Single,
// so a type check has to be made per table and not per column name. Widths vary by column:
// Hierarchie is Text(54) and GeoHierarchie is Text(100). A Text(n) column refuses longer values,
// as the records test shows for a 12-wide column that takes 12 characters but not 13.
inline constexpr const char* kInvoiceHeaderFields =
    "NoUrut Single, DateInvoice Date, NumberInvoice Text(20), OutletCode Text(12), OutletType Text(12), "
    "OutletName Text(50), UnderSubRoute Text(20), GeoHierarchie Text(100), CustPriceSetting Integer, "
    "CustAddr1 Text(50), CustAddr2 Text(50), CustCity Text(20), CustRegion Text(20), CustCountry Text(20), "
    "CustZip Text(20), CustPhone1 Text(20), CustPhone2 Text(20), CustFax Text(20), CustTaxNumber Text(20), "
    "CompanyName Text(50), CompanyAddress1 Text(50), CompanyAddress2 Text(50), CompanyCity Text(20), "
    "CompanyRegion Text(20), CompanyCountry Text(20), CompanyZip Text(20), CompanyTaxCode Text(20), "
    "CompanyTaxNumberStart Text(20), CompanyTaxNumberEnd Text(20), CompanyTaxNumberUsed Text(20), "
    "CompanyTaxAssignedNumber Text(50), CompanyTaxAssignedDate Text(50), TAXNUMBER Text(50), "
    "OtherTaxProperties Text(50), CreditTerm Integer, CreditLimit Double, CreditRemain Double, "
    "ReferenceDate Date, ReferenceNumber Text(20), SalesmanCode Text(12), SalesmanTitle Text(20), "
    "Hierarchie Text(54), TermOfPayment Integer, DueDate Date, PaymentMethod Integer, "
    "TotalItemDiscountAmount Double, TotalTaxAmount Double, NumberOfItem Integer, SubTotalAmount Double, "
    "TotalExtraDiscountAmount Double, TotalNetValue Double, TotalCOGS Double, TypeOfThisFile Integer, "
    "WareHouseCode Text(12), DetailRecNoStart Single, DetailRecNoEnd Single, CNValueRemaining Double, "
    "ServerConfirmNumber Double, GroupProduct Text(12), HasDownLine Integer, DownLineCustomer Text(12), "
    "Installment Integer, InstallmentInterval Integer, CustTaxName Text(50), CustTaxAddr1 Text(50), "
    "CustTaxAddr2 Text(50), CustTaxCity Text(20), CustTaxRegion Text(20), CustTaxCountry Text(20), "
    "CustTaxZip Text(20), Status Integer, CustGroupCode Text(20), OutletTypeName Text(50), "
    "WarehouseName Text(50), CustGroupName Text(50), SupervisorCode Text(20), SupervisorName Text(50), "
    "RefTaxInvCode Text(20), RefTaxInvNumber Text(20), GrossSales Double, SecondDate Date, UserID Text(20), "
    "CallsBy Text(20)";
// Names follow creation order: the unsuffixed Ndex first, then Ndex1 to Ndex5. Every indexed
// column appears in the header list above.
inline constexpr const char* kInvoiceHeaderIndexes =
    "Ndex DateInvoice, Ndex1 NumberInvoice, Ndex2 NoUrut, Ndex3 GroupProduct, Ndex4 CustGroupCode, "
    "Ndex5 SecondDate";

// Here the date and number columns are InvoiceDate and InvoiceNumber, the reverse word order of
// the header's DateInvoice and NumberInvoice, so a lookup by name must use the spelling of the
// table at hand. Disc1 to Disc16 are sixteen separate Double columns, in that order.
inline constexpr const char* kInvoiceDetailFields =
    "NoUrut Single, InvoiceDate Date, InvoiceNumber Text(20), StressedItemCode Integer, ItemCode Text(12), "
    "ItemDesc Text(50), GroupProduct Text(12), PrincipalCode Text(12), OrderQty Double, Package Text(12), "
    "SatuanPembagi Integer, PriceSet Double, PriceTax Double, COGS Double, COGSTaxExcl Double, "
    "PersenDiscount Double, PersenDiscountValue Double, TaxValue Double, FixDiscount Double, "
    "BonusCode Text(12), BonusGroupProduct Text(20), BonusPrincipalCode Text(20), BonusPackage Text(12), "
    "BonusQty Double, BonusPricedItem Integer, BonusCOGS Double, BonusRelateToSalesQty Integer, "
    "BonusContainedSmallUnit Integer, IVAccessConfirmedNumber Text(12), CCAccessConfirmedNumber Text(12), "
    "SIAccessConfirmedNumber Text(12), SubCustomerCode Text(12), BonusValue Double, Content Double, "
    "Disc1 Double, Disc2 Double, Disc3 Double, Disc4 Double, Disc5 Double, Disc6 Double, Disc7 Double, "
    "Disc8 Double, Disc9 Double, Disc10 Double, Disc11 Double, Disc12 Double, Disc13 Double, "
    "Disc14 Double, Disc15 Double, Disc16 Double, IncrementalMethod Integer, ProtectProgram Integer, "
    "DiscountBeforeTaxMethod Integer, InvoiceIncludeBonus Integer, GroupProductName Text(50), "
    "PrincipalName Text(50)";
// Ndex2 is on SubCustomerCode, a Text(12) column of the detail list.
inline constexpr const char* kInvoiceDetailIndexes =
    "Ndex NoUrut, Ndex1 InvoiceNumber, Ndex2 SubCustomerCode";

// CustomerCode is Text(12) in this log but Text(20) in the payment log and the AR card, so tables
// that share a column name do not share its width.
inline constexpr const char* kInvoiceLogFields =
    "ServerConfirmNumber Single, DateTRN Date, NumberTRN Text(20), TypeOfTRN Integer, "
    "DualAgreeNumber Text(20), UnderSubRoute Text(20), CustomerCode Text(12), CustomerType Text(12), "
    "CreditTerm Integer, CreditRemain Double, SalesmanCode Text(12), Hierarchie Text(54), "
    "NumberOfItems Integer, PaymentMethod Integer, TermOfPayment Integer, NominalValue Double, "
    "AllDiscountValue Double, TaxValue Double, OtherFixDiscountValue Double, Division Text(20)";
// Ndex2 is on Division, the last column of the log.
inline constexpr const char* kInvoiceLogIndexes = "Ndex ServerConfirmNumber, Ndex1 NumberTRN, Ndex2 Division";

// Every text column of the payment log is Text(20).
inline constexpr const char* kPaymentLogFields =
    "DateTRN Date, TransactionNumber Text(20), ReferenceDate Date, ReferenceNumber Text(20), "
    "DocumentName Text(20), DocumentNote Text(20), CollectedBy Text(20), CustomerCode Text(20), "
    "CustomerType Text(20), CreditLimit Double, CreditRemain Double, PaymentAmount Double, "
    "PayToInvoiceNumber Text(20), OriginalInvoiceValue Double, SalesInvoiceBalance Double, "
    "NewBalance Double, SIConfirmNumber Text(20), Division Text(20)";
// Same naming as the invoice log's indexes, with Ndex2 again on Division.
inline constexpr const char* kPaymentLogIndexes = "Ndex DateTRN, Ndex1 TransactionNumber, Ndex2 Division";

// The time is kept in a Date column, ReCalcTime, just as the day is in ReCalcDate.
inline constexpr const char* kReCalcIDFields = "ReCalcID Integer, ReCalcDate Date, ReCalcTime Date";

// There are 23 entries, from ServerConfirmNumber to PersonInCharge.
inline constexpr const char* kARCardFields =
    "ServerConfirmNumber Single, DateTRN Date, NumberTRN Text(20), CustomerCode Text(20), "
    "TypeOfTRN Integer, ReferenceNumber Text(20), DocumentName Text(20), DocumentNote Text(20), "
    "PaymentDate Date, SalesAmount Double, PaymentAmount Double, CreditNoteAmount Double, "
    "DebetNoteAmount Double, TaxAmount Double, CreditTerm Integer, GroupProduct Text(12), "
    "GiroAccepted Double, GiroNumber Text(20), GiroDueDate Date, TaxInvoiceCode Text(20), "
    "TaxInvoiceNumber Text(20), SalesmanCode Text(20), PersonInCharge Text(50)";
// The names jump from Ndex5 to Ndex8, so an index name cannot be worked out from its position. For
// example, the ninth entry is Ndex10, on GiroDueDate.
inline constexpr const char* kARCardIndexes =
    "Ndex ServerConfirmNumber, Ndex1 DateTRN, Ndex2 NumberTRN, Ndex3 CustomerCode, Ndex4 ReferenceNumber, "
    "Ndex5 DocumentName, Ndex8 GroupProduct, Ndex9 GiroNumber, Ndex10 GiroDueDate";

// NumberOfInvoice is a 16-bit Integer, so it holds -32768 to 32767. The records test checks that
// 32768 is refused.
inline constexpr const char* kARSummaryFields =
    "OutletCode Text(12), SubRouteCode Text(20), SalesmanCode Text(20), GroupProductCode Text(20), "
    "NumberOfInvoice Integer, SalesAmount Double, PaymentAmount Double, CreditNoteAmount Double, "
    "DebetNoteAmount Double, TaxAmount Double, OutletType Text(12)";
// OutletType is the last column of the summary, and its index, Ndex3, is the last one created.
inline constexpr const char* kARSummaryIndexes =
    "Ndex OutletCode, Ndex1 SubRouteCode, Ndex2 SalesmanCode, Ndex3 OutletType";

// In the archive form of the AR card, the invoice date and number are DateInv and NumberInv, and
// ToDayDate has its own Date column.
inline constexpr const char* kARCardArchiveFields =
    "ServerConfirmNumber Single, ToDayDate Date, CustomerCode Text(20), DateInv Date, NumberInv Text(20), "
    "CreditTerm Integer, SalesAmount Double, TaxAmount Double, PaymentAmount Double, "
    "CreditNoteAmount Double, DebetNoteAmount Double, ReferenceNumber Text(20), DocumentName Text(20), "
    "DocumentNote Text(20), PaymentDate Date";
inline constexpr const char* kARCardArchiveIndexes =
    "Ndex ServerConfirmNumber, Ndex1 ToDayDate, Ndex2 CustomerCode";

// These are the 15 key columns the sales-data tables share. All are Text(12) except AttentionCode,
// which is a 16-bit Integer.
inline constexpr const char* kSalesDataKeyFields =
    "ItemCode Text(12), GroupCode Text(12), PrincipalCode Text(12), AttentionCode Integer, "
    "OutletType Text(12), AreaCode Text(12), DepoCode Text(12), StockPointCode Text(12), "
    "RouteCode Text(12), SubRouteCode Text(12), MPLevel0 Text(12), MPLevel1 Text(12), MPLevel2 Text(12), "
    "Salesman Text(12), WHCode Text(12)";
// These are the 14 measures of one period, all Double. The year table repeats these names in this
// order once per month, with the suffixes Mo1 to Mo12, month after month. So measure k of month m
// is name 14*(m-1)+k. For example, SalesQtyMo2 is the 15th name and OtherFixDiscountMo12 is the
// 168th.
inline constexpr const char* kSalesDataPeriodMeasures =
    "SalesQty Double, SalesValue Double, ReturnQty Double, ReturnValue Double, BudgetQty Double, "
    "BudgetValue Double, COGS Double, BonusNonPricedQty Double, BonusPricedQty Double, "
    "BonusPricedCOGS Double, PercentDiscount Double, FixDiscount Double, BonusValue Double, "
    "OtherFixDiscount Double";
// The year table's measure columns, all Double, as the file format lists them.
inline constexpr const char* kSalesDataYearMeasureNames =
    "SalesQtyMo1, SalesValueMo1, ReturnQtyMo1, ReturnValueMo1, BudgetQtyMo1, BudgetValueMo1, COGSMo1, "
    "BonusNonPricedQtyMo1, BonusPricedQtyMo1, BonusPricedCOGSMo1, PercentDiscountMo1, FixDiscountMo1, "
    "BonusValueMo1, OtherFixDiscountMo1, SalesQtyMo2, SalesValueMo2, ReturnQtyMo2, ReturnValueMo2, "
    "BudgetQtyMo2, BudgetValueMo2, COGSMo2, BonusNonPricedQtyMo2, BonusPricedQtyMo2, BonusPricedCOGSMo2, "
    "PercentDiscountMo2, FixDiscountMo2, BonusValueMo2, OtherFixDiscountMo2, SalesQtyMo3, SalesValueMo3, "
    "ReturnQtyMo3, ReturnValueMo3, BudgetQtyMo3, BudgetValueMo3, COGSMo3, BonusNonPricedQtyMo3, "
    "BonusPricedQtyMo3, BonusPricedCOGSMo3, PercentDiscountMo3, FixDiscountMo3, BonusValueMo3, "
    "OtherFixDiscountMo3, SalesQtyMo4, SalesValueMo4, ReturnQtyMo4, ReturnValueMo4, BudgetQtyMo4, "
    "BudgetValueMo4, COGSMo4, BonusNonPricedQtyMo4, BonusPricedQtyMo4, BonusPricedCOGSMo4, "
    "PercentDiscountMo4, FixDiscountMo4, BonusValueMo4, OtherFixDiscountMo4, SalesQtyMo5, SalesValueMo5, "
    "ReturnQtyMo5, ReturnValueMo5, BudgetQtyMo5, BudgetValueMo5, COGSMo5, BonusNonPricedQtyMo5, "
    "BonusPricedQtyMo5, BonusPricedCOGSMo5, PercentDiscountMo5, FixDiscountMo5, BonusValueMo5, "
    "OtherFixDiscountMo5, SalesQtyMo6, SalesValueMo6, ReturnQtyMo6, ReturnValueMo6, BudgetQtyMo6, "
    "BudgetValueMo6, COGSMo6, BonusNonPricedQtyMo6, BonusPricedQtyMo6, BonusPricedCOGSMo6, "
    "PercentDiscountMo6, FixDiscountMo6, BonusValueMo6, OtherFixDiscountMo6, SalesQtyMo7, SalesValueMo7, "
    "ReturnQtyMo7, ReturnValueMo7, BudgetQtyMo7, BudgetValueMo7, COGSMo7, BonusNonPricedQtyMo7, "
    "BonusPricedQtyMo7, BonusPricedCOGSMo7, PercentDiscountMo7, FixDiscountMo7, BonusValueMo7, "
    "OtherFixDiscountMo7, SalesQtyMo8, SalesValueMo8, ReturnQtyMo8, ReturnValueMo8, BudgetQtyMo8, "
    "BudgetValueMo8, COGSMo8, BonusNonPricedQtyMo8, BonusPricedQtyMo8, BonusPricedCOGSMo8, "
    "PercentDiscountMo8, FixDiscountMo8, BonusValueMo8, OtherFixDiscountMo8, SalesQtyMo9, SalesValueMo9, "
    "ReturnQtyMo9, ReturnValueMo9, BudgetQtyMo9, BudgetValueMo9, COGSMo9, BonusNonPricedQtyMo9, "
    "BonusPricedQtyMo9, BonusPricedCOGSMo9, PercentDiscountMo9, FixDiscountMo9, BonusValueMo9, "
    "OtherFixDiscountMo9, SalesQtyMo10, SalesValueMo10, ReturnQtyMo10, ReturnValueMo10, BudgetQtyMo10, "
    "BudgetValueMo10, COGSMo10, BonusNonPricedQtyMo10, BonusPricedQtyMo10, BonusPricedCOGSMo10, "
    "PercentDiscountMo10, FixDiscountMo10, BonusValueMo10, OtherFixDiscountMo10, SalesQtyMo11, "
    "SalesValueMo11, ReturnQtyMo11, ReturnValueMo11, BudgetQtyMo11, BudgetValueMo11, COGSMo11, "
    "BonusNonPricedQtyMo11, BonusPricedQtyMo11, BonusPricedCOGSMo11, PercentDiscountMo11, "
    "FixDiscountMo11, BonusValueMo11, OtherFixDiscountMo11, SalesQtyMo12, SalesValueMo12, ReturnQtyMo12, "
    "ReturnValueMo12, BudgetQtyMo12, BudgetValueMo12, COGSMo12, BonusNonPricedQtyMo12, "
    "BonusPricedQtyMo12, BonusPricedCOGSMo12, PercentDiscountMo12, FixDiscountMo12, BonusValueMo12, "
    "OtherFixDiscountMo12";
// There is one index per key column, named Ndex0 to Ndex14 in the key columns' order, so NdexN is
// on the (N+1)th key column. Numbering starts at Ndex0, not at an unsuffixed Ndex.
inline constexpr const char* kSalesDataIndexes =
    "Ndex0 ItemCode, Ndex1 GroupCode, Ndex2 PrincipalCode, Ndex3 AttentionCode, Ndex4 OutletType, "
    "Ndex5 AreaCode, Ndex6 DepoCode, Ndex7 StockPointCode, Ndex8 RouteCode, Ndex9 SubRouteCode, "
    "Ndex10 MPLevel0, Ndex11 MPLevel1, Ndex12 MPLevel2, Ndex13 Salesman, Ndex14 WHCode";

// Item and bonus have parallel columns, such as ItemHPP and BonusHPP, or ReturnQty and
// BonusReturnQty. The units are Text(12).
inline constexpr const char* kItemHPPRecordFields =
    "InvoiceDate Date, InvoiceNumber Text(20), OutletCode Text(12), ItemCode Text(12), InvoiceQty Double, "
    "InvoicePrice Double, InvoiceTax Double, PersenDiscount Double, FixDiscount Double, ItemHPP Double, "
    "ReturnQty Double, SmallestUnit Text(12), BonusCode Text(12), BonusQty Double, "
    "BonusSmallestUnit Text(12), BonusHPP Double, BonusReturnQty Double, BonusValue Double, "
    "OtherFixDiscount Double, PercentDiscountValue Double";
// Ndex2 is on InvoiceDate, the first column, even though it is the last index created.
inline constexpr const char* kItemHPPRecordIndexes = "Ndex InvoiceNumber, Ndex1 ItemCode, Ndex2 InvoiceDate";

// ClosingDateStatus and InstructionToCloseReport are 16-bit Integers, ranging -32768 to 32767. The
// other four columns are Dates.
inline constexpr const char* kClosingStatusFields =
    "ReportDateStart Date, ClosingDateEnd Date, ClosingDateStatus Integer, LastDateRunServer Date, "
    "InstructionToCloseReport Integer, LastClosingDateEnd Date";
// All five columns are 16-bit Integers. The records test expects saved values outside -32768 to
// 32767 to be clamped into that range.
inline constexpr const char* kScreenPositionFields =
    "WindowState Integer, Left Integer, Top Integer, Width Integer, Height Integer";

// Tables made by SQL statements: their "Integer" is the 32-bit Long.
inline constexpr const char* kComputerSetupFields =
    "ComputerSetupCalender Long, MasterCalenderTCPIP Text(15), ClosingCalender Long, "
    "RemoteTCPIPPassword Text(12), ModuleOfInfoCenter Long, PasswordMainFile Text(24), "
    "ShowMasterServer Long, PasswordLama Text(24), LocalComputerName Text(20), "
    "LocalLoginPassword Text(20), PasswordWorksheet Text(24), AutoLoginPassword Text(20), "
    "LocationName Text(20)";
// The setup table's only index is named ComputerSetup, not Ndex, and it is on the first column.
inline constexpr const char* kComputerSetupIndexes = "ComputerSetup ComputerSetupCalender";
inline constexpr const char* kCurrentDateParameterFields =
    "StartDate Date, EndDate Date, ClosingReport Long, LocalPeriodWeek Long, LocalPeriodMonth Long, "
    "InternationalWeek Long";
// ConfirmNumber is Single, like NoUrut and ServerConfirmNumber in the AR and log tables.
inline constexpr const char* kConfirmNumberFields = "DateGetConfirm Date, ConfirmNumber Single";
inline constexpr const char* kConnectionMapFields = "TCPIP Text(15), TCPEncript Text(24), LinkNumber Long";
// The name is spelled NDex, with a capital D, as in the registration table. It is kept as listed.
inline constexpr const char* kConnectionMapIndexes = "NDex LinkNumber";
// ComputerTCPIP is 15 wide. The records test stores an identity with one trailing blank, so 14
// characters plus the blank fill the column.
inline constexpr const char* kComputerRegistrationFields =
    "ComputerTCPIP Text(15), ComputerPassword Text(12)";
inline constexpr const char* kComputerRegistrationIndexes = "NDex ComputerTCPIP";
// The handshake form keeps the registration columns and widths, then adds ModuleOfInfoCenter as a
// Long, as in the setup table.
inline constexpr const char* kComputerRegistrationHandshakeFields =
    "ComputerTCPIP Text(15), ComputerPassword Text(12), ModuleOfInfoCenter Long";

}  // namespace si::database::test
