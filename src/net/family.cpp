/*
 * Builds the fixed rules of the three listening families (port, empty-body handling, resend value,
 * caption blank, slot-state factory and watchdog writer) and the values every close or error
 * writes into a slot's state. Each family's watchdog writes only the state fields that family
 * uses.
 */
#include "net/family.h"

namespace si::net {

namespace {

// Report slots carry three acknowledgement states besides SendState, and the watchdog sets each of
// them to 10.
void ReportWatchdog(SlotState& s) {
  s.SendState = 10;
  s.AckStateAR = 10;
  s.AckStateSA = 10;
  s.AckStateReport = 10;
}

void InvoiceWatchdog(SlotState& s) {
  s.AckState = 10;
  s.SendState = 10;
}

// 5, not 10: the transaction socket's replies send again on 5.
void TransactionWatchdog(SlotState& s) {
  s.AckState = 10;
  s.SendState = 5;
}

}  // namespace

// Fields in FamilyRules order; refusalBound keeps its nullptr default, so a refusal that does not
// leave is bounded by the stall limit.
FamilyRules ReportRules() {
  return {Family::Report,
          QStringLiteral("report"),
          21761,
          EmptyBody::Refused,
          10,
          false,
          [] { return std::unique_ptr<SlotState>(new ReportSlotState); },
          &ReportWatchdog};
}

FamilyRules InvoiceRules() {
  return {Family::Invoice,
          QStringLiteral("invoice"),
          21760,
          EmptyBody::Silent,
          10,
          true,
          [] { return std::unique_ptr<SlotState>(new InvoiceSlotState); },
          &InvoiceWatchdog};
}

FamilyRules TransactionRules() {
  return {Family::Transaction,
          QStringLiteral("transaction"),
          21766,
          EmptyBody::Refused,
          5,
          false,
          [] { return std::unique_ptr<SlotState>(new TransactionSlotState); },
          &TransactionWatchdog};
}

// Writes the same five fields whatever the family, so one routine serves all three.
void WriteClosedValues(SlotState& s) {
  s.SendState = 5;
  s.AckState = 5;
  s.AckStateAR = 5;
  s.AckStateSA = 5;
  s.AckStateReport = 5;
}

}  // namespace si::net
