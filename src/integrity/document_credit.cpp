#include "integrity/document_credit.h"

#include "ar/ar_tables.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "integrity/ar_correction.h"
#include "integrity/row_values.h"

namespace si::integrity {

namespace {

// The number of rows the query gives, up to its limit; a missing table or column gives none.
dao::Result<int> Rows(dao::Database& db, const dao::Query& query) {
  dao::Result<dao::Recordset> rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows) {
    const dao::ErrorCode code = rows.error().code;
    if (code == dao::ErrorCode::NoSuchTable || code == dao::ErrorCode::NoSuchField) return 0;
    return rows.error();
  }
  int count = 0;
  for (; !rows->eof(); (void)rows->moveNext()) ++count;
  rows->close();
  return count;
}

dao::Query OfReference(const QString& table, const QString& document, const QString& customer) {
  return dao::Query(table)
      .select({QStringLiteral("CustomerCode")})
      .where("ReferenceNumber = ? And CustomerCode = ?", {KeyValue(document), KeyValue(customer)})
      .firstRow();
}

// An archive keeps no kinds: a note is the row that credits and sells nothing. An invoice row archived
// with the station's reference that happens to be the document's number credits nothing of it.
dao::Query NotesOfReference(const QString& table, const QString& document, const QString& customer) {
  return dao::Query(table)
      .select({QStringLiteral("CustomerCode")})
      .where(
          "ReferenceNumber = ? And CustomerCode = ? And (SalesAmount = 0 Or SalesAmount Is Null) And "
          "(TaxAmount = 0 Or TaxAmount Is Null) And CreditNoteAmount <> 0",
          {KeyValue(document), KeyValue(customer)})
      .firstRow();
}

}  // namespace

dao::Result<DocumentCredit> CreditOfDocument(dao::Database& summaryDb, const QString& siteSuffix,
                                             ar::ArchiveTables& archives, const QString& customerCode,
                                             const QString& document, double documentDate) {
  dao::Result<int> entries =
      Rows(summaryDb, NoteEntries(ar::ARCardTableName(siteSuffix), document, customerCode).firstRows(2));
  if (!entries) return entries.error();
  if (*entries > 1) return DocumentCredit::Split;
  int elsewhere = 0;
  dao::Result<int> pending =
      Rows(summaryDb, OfReference(ar::PendingARCardTableName(siteSuffix), document, customerCode));
  if (!pending) return pending.error();
  elsewhere += *pending;
  dao::Result<std::vector<ar::ArchiveTables::Table>> tables = archives.since(documentDate);
  if (!tables) return tables.error();
  for (ar::ArchiveTables::Table& table : *tables) {
    if (elsewhere > 0) break;
    dao::Result<int> archived = Rows(table.file, NotesOfReference(table.name, document, customerCode));
    if (!archived) return archived.error();
    elsewhere += *archived;
  }
  if (elsewhere > 0) return DocumentCredit::Split;
  return *entries == 1 ? DocumentCredit::OneEntry : DocumentCredit::None;
}

}  // namespace si::integrity
