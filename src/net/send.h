#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

#include "net/conn_ref.h"

// Sending a single reply: acknowledged by the send-complete event under the slot's watchdog, once
// without watchdog, or as a bare refusal.
namespace si::net {

struct SendPolicy {
  std::chrono::milliseconds period{3701};  // watchdog period
  std::optional<int> resendOn;             // SendState on which to send again; nullopt: never
  std::optional<int> retryLimit;           // resends after the first send, then beep and give up
};

// The family's policy for a reply: its resend value, the given period and limit.
SendPolicy ReplyPolicy(const ConnRef& conn, std::chrono::milliseconds period,
                       std::optional<int> retryLimit = std::nullopt);

enum class SendEnd {
  Completed,      // the send completed (SendState 1)
  WatchdogEnded,  // the watchdog ended the wait with a value that is not the resend value
  GaveUp,         // past the retry limit: the computer beeped and the reply was given up
};

// VersionField + replyText under the watchdog, sent again on the resend value. A resend while the
// previous copy is still queued is counted but writes nothing. Throws ConnectionGone when the
// connection closes; OperationStalled when a send without retry limit makes no progress within the
// stall limit.
QCoro::Task<SendEnd> acknowledgedSend(ConnRef conn, QByteArray replyText, SendPolicy policy);

// VersionField + replyText once: no watchdog, no resend; waits until the send completes.
QCoro::Task<void> sendOnce(ConnRef conn, QByteArray replyText);

// A refusal ("Wrong Version !", "Invalid Password !"): the bare text without VersionField, once. A
// family with a refusal bound ends the connection (OperationStalled) when the text has not left by then.
QCoro::Task<void> sendRejection(ConnRef conn, QByteArray text);

// "@@PMProgressIs@@" with the slot's rows done and rows in all (each trimmed decimal, padded to 20)
// to a report client, as an acknowledged send with the reply period.
QCoro::Task<void> SendPMProgress(ConnRef conn);
QByteArray ProgressMessage(qint32 rowsDone, qint32 rowsTotal);

}  // namespace si::net
