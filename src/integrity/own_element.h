#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

#include "database/openers.h"
#include "net/outgoing_link.h"
#include "net/sibling_lookups.h"
#include "platform/wait_window.h"

// Element 0 of the outgoing socket: the server's own link to the call-cycle server, not tied to any
// client connection. The customer-master verification and the start-up's outlet-type fill use it, one
// job at a time.
namespace si::integrity {

class OwnElement {
 public:
  // lookups: held by reference (the application's report look-ups), so a port or password set later counts.
  explicit OwnElement(const net::LookupContext& lookups);
  OwnElement(const OwnElement&) = delete;
  OwnElement& operator=(const OwnElement&) = delete;

  // Held by the job that runs on the element; releasing it frees the element.
  class Claim {
   public:
    explicit Claim(OwnElement& element) : element_(&element) {}
    Claim(Claim&& other) noexcept : element_(std::exchange(other.element_, nullptr)) {}
    Claim& operator=(Claim&&) = delete;
    ~Claim() {
      if (element_) element_->busy_ = false;
    }

   private:
    OwnElement* element_;
  };

  // The element for one job; nullopt while another job holds it.
  std::optional<Claim> claim();
  bool busy() const { return busy_; }

  // One question about `code` with `division`: over a new connection when `reconnect`, else over the
  // open one (a new one when it has closed). Bounded: no answer in time is kLookupNoAnswer.
  QCoro::Task<net::CustomerAnswer> ask(QString code, QString division, bool reconnect);
  void close() { link_->close(); }

 private:
  const net::LookupContext& lookups_;
  std::shared_ptr<net::OutgoingLink> link_;
  bool busy_ = false;
};

// What the element-0 jobs work with; owned by the application (or a test).
struct OwnJobContext {
  database::FileOpeners& openers;  // TrnCurrentDb(0) on SvrSumSI
  platform::WaitWindow& wait;
  OwnElement& element;
};

// The customer-code entry a found customer record gives (positions 1 to 20) and its outlet type
// (positions 1141 to 1160), trimmed.
QString RecordCustomerCode(const QString& record);
QString RecordOutletType(const QString& record);

}  // namespace si::integrity
