/*
 * Asks sibling servers over outgoing links: a report slot's customer code goes to the call-cycle
 * server, and the answer fills the slot's 18 customer fields; the inventory server is asked for
 * its cost method. Lookup ties the report slot to its paired link through a per-slot extension,
 * marks the slot waiting, hands the question to AskCallCycle and writes the result into
 * LookupState and the fields. Both question loops start a new connection after the peer closes,
 * counting reconnects against the reconnect limit. They close the link wherever a late answer
 * could be taken for a later question's.
 */
#include "net/sibling_lookups.h"

#include <array>

#include "net/connection.h"
#include "net/log.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::net {

namespace {

// A field's place in the customer record: the 1-based start and the count of characters cut out.
struct FieldPlace {
  int position;  // 1-based in the record
  int width;
};

// The record positions of CustomerFields 1..18.
constexpr std::array<FieldPlace, 18> kCustomerFieldPlaces{{
    {1, 20},
    {21, 25},
    {1141, 20},
    {71, 50},
    {121, 50},
    {171, 20},
    {191, 20},
    {211, 20},
    {231, 20},
    {1061, 20},
    {1081, 20},
    {1101, 20},
    {251, 20},
    {271, 20},
    {411, 20},
    {481, 20},
    {501, 20},
    {1201, 120},
}};

const QByteArray kFoundToken = QByteArrayLiteral("@@FindCustomer@@");
const QByteArray kNotFoundToken = QByteArrayLiteral("@@NoFindCustomers@@");
const QByteArray kCostRequest = QByteArrayLiteral("@@COGSCalculationInfo@@");
const QByteArray kCostToken = QByteArrayLiteral("@@FindCOGSCalculationInfo@@");

// The look-up link of one report connection; a new connection in the slot gets a new link.
struct PairedLink {
  // Generation of the report connection the link was made for; a mismatch means another client now
  // holds the slot.
  quint64 generation = 0;
  std::shared_ptr<OutgoingLink> link;
};

// Returns the slot's link, or makes a new one when there is none or the slot now belongs to
// another connection generation. The old link is closed first, so a new client never inherits its
// predecessor's open connection.
std::shared_ptr<OutgoingLink> LinkOf(const ConnRef& report, const NetEnv& env) {
  PairedLink& paired = report.state().extension<PairedLink>();
  if (!paired.link || paired.generation != report.generation()) {
    if (paired.link) paired.link->close();
    paired.link = std::make_shared<OutgoingLink>(env, QByteArray());
    paired.generation = report.generation();
    std::weak_ptr<OutgoingLink> weak = paired.link;
    // The closer holds only a weak pointer, so closing the report connection closes the link
    // without keeping the link alive.
    report.connection().setPairedLinkCloser([weak] {
      if (auto link = weak.lock()) link->close();
    });
  }
  return paired.link;
}

// Index 0 holds the customer code that was asked, so the loop starts at 1 and leaves it.
void SetFieldsNAKeepingCode(ReportSlotState& slot) {
  for (std::size_t i = 1; i < slot.CustomerFields.size(); ++i) slot.CustomerFields[i] = kNotAvailable;
}

enum class Answer { Found, NotFound, NotUnderstood, Closed, NoAnswer };

Answer Classify(const LinkReply& reply) {
  switch (reply.kind) {
    case LinkReply::Kind::Text:
      // The not-found token is looked for at offset 16 and tested before the found prefix, so a
      // reply carrying it there counts as not found even when it begins with the found token.
      if (reply.text.mid(16, kNotFoundToken.size()) == kNotFoundToken) return Answer::NotFound;
      if (reply.text.startsWith(kFoundToken)) return Answer::Found;
      return Answer::NotUnderstood;
    case LinkReply::Kind::Closed:
      return Answer::Closed;
    case LinkReply::Kind::Rejected:
    // A refused, failed or timed-out reply gives no answer, as does any kind the switch does not
    // name.
    case LinkReply::Kind::Failed:
    case LinkReply::Kind::TimedOut:
      break;
  }
  return Answer::NoAnswer;
}

// The code comes from field 1, and LookupState is 100 while the question is out. checkOwner calls
// report.check() after each wait, so a report connection that has gone ends the look-up before the
// answer is written into the slot.
QCoro::Task<qint16> Lookup(ConnRef report, QString division, LookupContext ctx, bool mayReuse) {
  std::shared_ptr<OutgoingLink> link = LinkOf(report, ctx.env);
  QString field;
  {
    // The slot reference is scoped to end before the wait and is taken again afterwards.
    auto& slot = report.as<ReportSlotState>();
    field = slot.CustomerFields[0];
    slot.LookupState = kLookupWaiting;
  }
  const CustomerAnswer answer =
      co_await AskCallCycle(link, std::move(field), std::move(division), ctx, mayReuse, report.slot(),
                            [&report] { report.check(); });
  auto& slot = report.as<ReportSlotState>();
  slot.LastLookupCode = answer.askedCode;
  slot.LinkSendState = link->sendState();
  switch (answer.lookupState) {
    case kLookupFound:
      StoreCustomerReply(slot, answer.record);
      break;
    case kLookupNotFound:
      SetCustomerFieldsNA(slot);
      break;
    default:
      // No answer: field 1 keeps the code, and the others become "N/A".
      SetFieldsNAKeepingCode(slot);
      break;
  }
  slot.LookupState = answer.lookupState;
  co_return slot.LookupState;
}

}  // namespace

QCoro::Task<CustomerAnswer> AskCallCycle(std::shared_ptr<OutgoingLink> link, QString code, QString division,
                                         LookupContext ctx, bool mayReuse, qint16 recordSlot,
                                         std::function<void()> checkOwner) {
  const NetEnv& env = ctx.env;
  // Each pass asks once, and only a close sends control round again. With a reconnect limit of 2,
  // a third close makes reconnects 3, which is above 2, so the question ends with kLookupNoAnswer.
  for (int reconnects = 0;;) {
    const ModuleMapEntry& callCycle = ctx.moduleMap[kCallCycleModule];
    const bool reuse = mayReuse && link->isConnected();
    // A reused connection asks for the code trimmed of blanks; a new one for the field as it is.
    CustomerAnswer answer;
    answer.askedCode = reuse ? text::Trim(code) : code;
    const QByteArray request = text::ToWire(FindCustomerRequest(
        callCycle.Address, callCycle.Password, reuse ? text::Trim(division) : division, answer.askedCode));
    // The password is set again before every send or connect.
    link->setPassword(text::ToWire(ctx.remoteTCPIPPassword));
    // A named endpoint: GCC 12 destroys a braced temporary argument of an awaited call twice.
    const Endpoint endpoint{callCycle.Address, ctx.callCyclePort};
    LinkEvent sent;
    if (reuse) {
      sent = co_await link->send(request);
    } else {
      sent = co_await link->connectAndSend(endpoint, request, env.timings.linkConnectPeriod);
    }
    if (checkOwner) checkOwner();
    LinkReply reply;
    Answer kind = Answer::NoAnswer;
    // Only a completed send waits for a reply. A send that ends Closed counts as a close to retry,
    // and any other send event counts as no answer.
    if (sent == LinkEvent::Sent) {
      reply = co_await link->nextReply(env.timings.lookupAnswer);
      if (checkOwner) checkOwner();
      kind = Classify(reply);
    } else if (sent == LinkEvent::Closed) {
      kind = Answer::Closed;
    }
    switch (kind) {
      case Answer::Found:
        answer.lookupState = kLookupFound;
        answer.record = text::FromWire(reply.text.mid(kFoundToken.size()));
        co_return answer;
      case Answer::NotFound:
      case Answer::NotUnderstood:
        // An answer not understood also closes the link; a plain not-found leaves it open for the
        // next reused question.
        if (kind == Answer::NotUnderstood) link->close();
        if (ctx.recordMissingCustomer) ctx.recordMissingCustomer(recordSlot, answer.askedCode);
        answer.lookupState = kLookupNotFound;
        co_return answer;
      case Answer::Closed:
        if (++reconnects <= env.timings.reconnectLimit) continue;
        qCInfo(lcNet) << "customer look-up: the call-cycle server keeps closing; given up";
        break;
      case Answer::NoAnswer:
        break;
    }
    // A late answer would be taken for the next look-up's: this connection is done.
    link->close();
    answer.lookupState = kLookupNoAnswer;
    co_return answer;
  }
}

QString FindCustomerRequest(const QString& address, const QString& password, const QString& division,
                            const QString& code) {
  // The code's length in two digits: a length of 5 gives "05", and a length of 123 gives "123", of
  // which right(2) keeps "23".
  const QString length = QStringLiteral("%1").arg(code.size(), 2, 10, QLatin1Char('0')).right(2);
  // Address and password are trimmed before padding to 15; the division goes in as given, because
  // the caller trims it only on a reused connection.
  return text::PadRight(address.trimmed(), 15) + text::PadRight(password.trimmed(), 15) +
         QStringLiteral("1 ") + QStringLiteral("@@FINDCustomer:@@") +
         text::PadRight(QStringLiteral("$Division$"), 20) + text::PadRight(division, 20) + length + code;
}

void StoreCustomerReply(ReportSlotState& slot, const QString& record) {
  // Fields follow the table, not the record's order: field 3, for example, is cut from position
  // 1141, 20 wide, and then trimmed.
  for (std::size_t i = 0; i < kCustomerFieldPlaces.size(); ++i) {
    slot.CustomerFields[i] =
        text::Trim(text::Mid(record, kCustomerFieldPlaces[i].position, kCustomerFieldPlaces[i].width));
  }
}

void SetCustomerFieldsNA(ReportSlotState& slot) {
  // Reports set them for every outlet: a field that holds the text already is left as it is.
  for (QString& field : slot.CustomerFields)
    if (field.constData() != kNotAvailable.constData() || field.size() != kNotAvailable.size())
      field = kNotAvailable;
}

QCoro::Task<qint16> FindCustomer(ConnRef report, QString division, LookupContext context) {
  // mayReuse true: the slot's call-cycle connection is used while it is connected.
  co_return co_await Lookup(std::move(report), std::move(division), std::move(context), true);
}

QCoro::Task<qint16> FindCustomerReconnect(ConnRef report, QString division, LookupContext context) {
  // mayReuse false: each question opens a new connection.
  co_return co_await Lookup(std::move(report), std::move(division), std::move(context), false);
}

QCoro::Task<qint16> RequestCOGSCalculationInfo(std::shared_ptr<OutgoingLink> link, LookupContext ctx,
                                               qint16& cogsCalculationMethod) {
  const NetEnv& env = ctx.env;
  // Each pass opens a new connection. A close before the send or instead of the reply starts
  // another pass until the reconnect limit is passed, and then the result is kLookupNoAnswer with
  // the method unchanged.
  for (int reconnects = 0;;) {
    link->setPassword(text::ToWire(ctx.remoteTCPIPPassword));
    const Endpoint inventory{ctx.moduleMap[kInventoryModule].Address, ctx.inventoryPort};
    const LinkEvent sent =
        co_await link->connectAndSend(inventory, kCostRequest, env.timings.linkConnectPeriod);
    if (sent == LinkEvent::Closed) {
      if (++reconnects <= env.timings.reconnectLimit) continue;
      co_return kLookupNoAnswer;
    }
    if (sent != LinkEvent::Sent) {
      // Unreachable: no method.
      cogsCalculationMethod = 0;
      co_return kLookupNotFound;
    }
    const LinkReply reply = co_await link->nextReply(env.timings.lookupAnswer);
    switch (reply.kind) {
      case LinkReply::Kind::Text:
        // Any text reply closes the link; a method is taken only from a reply that starts with the
        // cost token.
        link->close();
        if (!reply.text.startsWith(kCostToken)) {
          cogsCalculationMethod = 0;
          co_return kLookupNotFound;
        }
        // A method no 16-bit number holds names no method: no answer to use, not method 0.
        if (const auto method =
                text::ToInt16(text::ParseNumber(text::FromWire(reply.text.mid(kCostToken.size()))))) {
          cogsCalculationMethod = *method;
          co_return kLookupFound;
        }
        cogsCalculationMethod = 0;
        co_return kLookupNotFound;
      case LinkReply::Kind::Closed:
        if (++reconnects <= env.timings.reconnectLimit) continue;
        co_return kLookupNoAnswer;
      // A failed reply sets method 0 and leaves the link as it is; a refused or timed-out reply
      // closes it and leaves the method unchanged.
      case LinkReply::Kind::Failed:
        cogsCalculationMethod = 0;
        co_return kLookupNotFound;
      case LinkReply::Kind::Rejected:
      case LinkReply::Kind::TimedOut:
        link->close();
        co_return kLookupNoAnswer;
    }
  }
}

}  // namespace si::net
