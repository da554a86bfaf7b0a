/*
 * Implements claiming element 0 one job at a time, forwarding its questions to AskCallCycle, and
 * reading two fixed fields of a customer record.
 */
#include "integrity/own_element.h"

#include "text/cp1252.h"
#include "text/fixed_width.h"

namespace si::integrity {

OwnElement::OwnElement(const net::LookupContext& lookups)
    : lookups_(lookups),
      link_(std::make_shared<net::OutgoingLink>(lookups_.env, text::ToWire(lookups_.remoteTCPIPPassword))) {}

// The first caller sets busy_ and gets the Claim; later callers get nullopt until that Claim's
// destructor clears busy_.
std::optional<OwnElement::Claim> OwnElement::claim() {
  if (busy_) return std::nullopt;
  busy_ = true;
  return Claim(*this);
}

QCoro::Task<net::CustomerAnswer> OwnElement::ask(QString code, QString division, bool reconnect) {
  co_return co_await net::AskCallCycle(link_, std::move(code), std::move(division), lookups_, !reconnect, 0);
}

QString RecordCustomerCode(const QString& record) {
  // text::Mid is given 1-based positions here: 20 characters from position 1, and from position
  // 1141 in RecordOutletType.
  return text::Trim(text::Mid(record, 1, 20));
}

QString RecordOutletType(const QString& record) {
  return text::Trim(text::Mid(record, 1141, 20));
}

}  // namespace si::integrity
