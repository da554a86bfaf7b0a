/*
 * Tests SocketTransport over a real loopback pair: the transport wraps the server's accepted
 * socket, and the test reads from the client socket. The handlers are given in the order data,
 * bytes-remaining report, close, error. write accepts the full size at once and queues whatever
 * the kernel cannot take. Remaining counts are reported as bytes leave, ending with 0, and a write
 * after the peer has gone must reach the close or the error handler.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

#include "support/event_pump.h"
#include "net/socket_transport.h"

namespace si::net {
namespace {

// A SocketTransport over the server side of a loopback connection, and the client's socket.
class SocketTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.listen(QHostAddress::LocalHost));
    client_.connectToHost(QHostAddress::LocalHost, server_.serverPort());
    ASSERT_TRUE(test::PumpUntil([&] { return server_.hasPendingConnections(); }));
    // From here on the transport owns the socket's reading and writing.
    transport_ = std::make_unique<SocketTransport>(server_.nextPendingConnection());
    transport_->setHandlers({[](QByteArray) {},
                             [this](qint64 remaining) { reported_.push_back(remaining); },
                             [] {},
                             [](QString) {}});
    ASSERT_TRUE(test::PumpUntil([&] { return client_.state() == QAbstractSocket::ConnectedState; }));
  }

  // Collects client bytes until size is reached or PumpUntil gives up, so a short result shows up
  // as a failed comparison rather than a hang.
  QByteArray readAtClient(qsizetype size) {
    QByteArray got;
    test::PumpUntil([&] {
      got += client_.readAll();
      return got.size() >= size;
    });
    return got;
  }

  QTcpServer server_;
  QTcpSocket client_;
  std::unique_ptr<SocketTransport> transport_;
  std::vector<qint64> reported_;
};

TEST_F(SocketTransportTest, AReplyThatLeavesAtOnceIsReportedSentBeforeWriteReturns) {
  const QByteArray reply = " 12       @@Accepted@@";
  EXPECT_EQ(transport_->write(reply), reply.size());
  // The report of 0 bytes remaining is made inside write, before it returns.
  EXPECT_EQ(reported_, std::vector<qint64>{0});
  EXPECT_EQ(transport_->bytesToWrite(), 0);
  EXPECT_EQ(readAtClient(reply.size()), reply);
}

TEST_F(SocketTransportTest, WhatTheKernelCannotTakeIsQueuedAndLaterBytesKeepTheirOrder) {
  // Larger than the loopback buffers while the client reads nothing: part of it must wait.
  QByteArray first(32 * 1024 * 1024, 'a');
  // A letter stamped every 4096 bytes lets the comparison catch lost or reordered chunks.
  for (qsizetype i = 0; i < first.size(); i += 4096) first[i] = static_cast<char>('A' + (i / 4096) % 26);
  const QByteArray second = "after";
  EXPECT_EQ(transport_->write(first), first.size());
  ASSERT_GT(transport_->bytesToWrite(), 0);
  // No report is made while bytes are still queued.
  EXPECT_TRUE(reported_.empty());
  EXPECT_EQ(transport_->write(second), second.size());

  const QByteArray got = readAtClient(first.size() + second.size());
  EXPECT_TRUE(got == first + second);
  // The last report is 0 once every byte has left.
  ASSERT_TRUE(test::PumpUntil([&] { return !reported_.empty() && reported_.back() == 0; }));
  EXPECT_EQ(transport_->bytesToWrite(), 0);
}

TEST_F(SocketTransportTest, AWriteAfterThePeerLeftIsRefusedOrReportedAsAnError) {
  bool failedOrClosed = false;
  transport_->setHandlers({[](QByteArray) {}, [](qint64) {}, [&] { failedOrClosed = true; },
                           [&](QString) { failedOrClosed = true; }});
  client_.abort();
  ASSERT_TRUE(test::PumpUntil([&] {
    (void)transport_->write("x");
    return failedOrClosed;
  }));
}

}  // namespace
}  // namespace si::net
