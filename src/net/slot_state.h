#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

// The per-slot values of a connection family. A slot's state is made once and never destroyed; it
// survives reconnects (follow-ups read what the previous client left), except the stream and
// acknowledgement fields, which an accept resets.
namespace si::net {

enum class Family { Report, Invoice, Transaction };

struct SlotState {
  virtual ~SlotState() = default;

  // Generation of the connection holding the slot; 0 while the slot is free.
  quint64 liveGeneration = 0;
  qint32 InUseFlag = 0;  // 1 while a client holds the slot

  // Send discipline. SendState: 0 sending, 1 send complete, 5 closed (transaction: also the
  // watchdog), 10 watchdog fired. The acknowledgement fields: 0 waiting, 1 acknowledged, 5 closed or
  // stop, 10 watchdog; AckStateReport also carries the aging navigation codes 2, 3, 4.
  QByteArray ReceiveBuffer;  // command text of the request being served
  QByteArray ReplyText;      // the reply or record being sent, kept for a resend
  qint16 SendState = 0;
  qint16 AckState = 0;        // invoice and transaction lists
  double AckStateAR = 0;      // batched AR reports, aging header
  double AckStateSA = 0;      // sales-analysis and log queries
  qint32 AckStateReport = 0;  // plain summary, aging, detail, pending and payment reports
  double AckNumber = 0;       // number after the token of the client's last acknowledgement
  QByteArray AckText;         // trimmed text after the token of the client's last acknowledgement
  double SentCount = 0;
  double StreamRecordCount = 0;
  double BatchRecordCount = 0;
  QByteArray TurboBuffer;
  qint32 BytesRemaining = 0;  // bytes of the last send still queued

  // -1 while a credit-note or payment step is being applied, else 0 (see BusyScope).
  qint16 BusyFlag = 0;
  quint64 busyOwner = 0;

  QString LastErrorText;  // description of the last error an operation of this slot ended with

  // Runs the probes of the waits of the connection holding the slot. Call it after writing a field
  // that a wait may watch.
  void changed() {
    if (notify_) notify_();
  }

  // Per-slot state of a higher layer (database handles, staged values) that the core does not know.
  // Made on first use, kept for the life of the slot.
  template <class T>
  T& extension() {
    auto& slot = extensions_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *std::static_pointer_cast<T>(slot);
  }

  // What an accept resets: a new client starts with no stream or acknowledgement of the last one.
  virtual void resetForAccept();

 private:
  friend class Connection;
  std::function<void()> notify_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> extensions_;
};

struct ReportSlotState : SlotState {
  QString DetailCustomerCode;  // "AllCustomers" or one customer code
  qint16 LookupState = 0;      // the paired outgoing link's look-up
  std::array<QString, 18> CustomerFields;
  QString ListCodes;
  QString CurrentListCode;
  qint32 ProgressRowsDone = 0;
  qint32 ProgressRowsTotal = 0;
  qint32 ProgressRowsSinceMessage = 0;
  double OpenGiroAmount = 0;
  qint32 OpenGiroCount = 0;
  QString LastLookupCode;
  qint16 LinkSendState = 0;  // SendState of the paired outgoing link
  qint16 WorkspaceIndexReport = 0;
};

struct InvoiceSlotState : SlotState {
  QByteArray SavedRequest;
  float CurrentConfirmNumber = 0;
  qint16 TransactionResult = 0;  // -1 refused, 0 otherwise
  double OutletGroupBalance = 0;
  QString AccessTableName;
  QString AccessReplyPrefix;
  qint16 WorkspaceIndexInvoice = 0;

  // Also the stamp table a request named: it belongs to that connection.
  void resetForAccept() override;
};

struct TransactionSlotState : SlotState {
  QByteArray SavedRequest;
  QByteArray StagingMessage;
  qint16 TransactionResult = 0;  // -1 rejected, 0 applied
  qint16 SkipARSummaryFlag = 0;
  qint16 TransactionErrorCode = 0;
  qint16 InvoiceIntakeState = 0;
  float CurrentConfirmNumber = 0;
  qint32 EchoNumber = 0;
  qint16 RouteFileType = 0;
  qint16 WorkspaceIndexTRN = 0;
};

// Sets BusyFlag to -1 for the life of a step and back to 0 when it ends, by exception too. A scope
// whose client has left clears the flag only if no later step has taken it since.
class BusyScope {
 public:
  BusyScope(SlotState& state, quint64 generation) : state_(state), generation_(generation) {
    state_.BusyFlag = -1;
    state_.busyOwner = generation_;
  }
  ~BusyScope() {
    if (state_.busyOwner == generation_) {
      state_.BusyFlag = 0;
      state_.busyOwner = 0;
    }
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  SlotState& state_;
  quint64 generation_;
};

}  // namespace si::net
