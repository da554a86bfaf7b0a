/*
 * Builds the fixed records and command strings that the credit-note wire tests send. Each command
 * is a tag followed by the Latin-1 text Record produces from a width and a list of position and
 * value pairs. Tests can change a field list before passing it to the matching command builder.
 */
#include "credit_note_fixture.h"

#include "ar/credit_note_log.h"

namespace si::dispatch::testing {

// Derives the log table name from the fixed test period code and the site, so tests look up the
// same name that ar::CreditNoteLogTableName gives the code under test.
QString CreditNoteWireTest::creditNoteLog() const {
  return ar::CreditNoteLogTableName(QLatin1String(invoice::testing::kPeriodCode), site());
}

std::vector<Field> CreditNoteWireTest::CreditNoteFields() {
  // Positions mostly step by 20; the last pair, at 1541, carries empty text.
  return {{1, "45350"},  {21, "CN1"},    {41, "C1"},     {61, "RETAIL"}, {81, "5000"}, {101, "S01"},
          {121, "INV1"}, {161, "SR1"},   {281, "7"},     {301, "300"},   {321, "500"}, {341, "800"},
          {361, "1100"}, {401, "DOCCN"}, {1441, "9000"}, {1521, "G1"},   {1541, ""}};
}

QByteArray CreditNoteWireTest::CreditNoteCommand(const std::vector<Field>& fields) {
  // Record is given width 1560, the same width the pending-save command uses.
  return "@@SendCNToPayInvoiceNumber@@" + Record(1560, fields).toLatin1();
}

QByteArray CreditNoteWireTest::PendingSaveCommand(const std::vector<Field>& fields) {
  // The same record as CreditNoteCommand, with "@@SaveToPendingAR@@" placed before that command's
  // tag.
  return "@@SaveToPendingAR@@SendCNToPayInvoiceNumber@@" + Record(1560, fields).toLatin1();
}

std::vector<Field> CreditNoteWireTest::DirectNoteFields() {
  // The direct-note record uses positions 1 to 381 in steps of 20.
  return {{1, "C1"},     {21, "G1"},     {41, "7"},       {61, "40"},   {81, "DCN1"},
          {101, "REFD"}, {121, "45356"}, {141, "RETAIL"}, {161, "SR1"}, {181, "30"},
          {201, "100"},  {221, "S01"},   {241, "COLL"},   {261, "2"},   {281, "9000"},
          {301, "INV1"}, {321, "1100"},  {341, "800"},    {361, "760"}, {381, "G1"}};
}

QByteArray CreditNoteWireTest::DirectNoteCommand(const std::vector<Field>& fields) {
  // Record is given width 400 for the direct-note command.
  return "@@SendCNDirectToUpdateAR@@" + Record(400, fields).toLatin1();
}

std::vector<Field> CreditNoteWireTest::PendingApplyFields() {
  // With receives the direct-note fields and three pairs for positions 21, 61 and 381.
  return With(DirectNoteFields(), {{21, "CN1"}, {61, "100"}, {381, "GRP1"}});
}

QByteArray CreditNoteWireTest::PendingApplyCommand(const std::vector<Field>& fields) {
  // Uses the same width, 400, as the direct-note command but a different tag.
  return "@@SendCNToUpdateAR@@" + Record(400, fields).toLatin1();
}

}  // namespace si::dispatch::testing
