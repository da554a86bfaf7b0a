#pragma once

// What the crash tests share: the built si-server run on a temporary program folder and killed with
// SIGKILL, clients that post over its sockets one request after the other, and readers of the files
// it leaves behind.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dao/database.h"
#include "dao/engine.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "database/password_state.h"
#include "invoice_messages_builder.h"
#include "platform/scripted_prompter.h"
#include "platform/system_library.h"
#include "support/wire_client.h"

namespace si::invoice::testing {

inline constexpr char kPassword[] = "crash-pw";  // login and connection password
inline constexpr char kSiteCode[] = "CRS";
inline constexpr char kVersionField[] = "CRS" SI_VERSION_TEXT;
// A fixed day keeps the current week, and with it the log tables, the same on every start.
inline constexpr char kClock[] = "2024-03-05 10:00:00";
inline constexpr char kYear[] = "2024";
inline constexpr int kInvoicePort = 21760;
inline constexpr int kTransactionPort = 21766;

// The offset of the server's ports for this test process (free ports, chosen once).
int PortOffset();

// The built si-server, started headless on the program folder with its clock at `clock` ("yyyy-MM-dd
// HH:mm:ss"); its log is collected as it comes.
class ServerProcess {
 public:
  ServerProcess(const QString& folder, bool install, const char* clock = kClock);
  ~ServerProcess() { kill(); }

  // The bound allows for a machine busy with other sanitizer builds and tests.
  bool waitServing();
  // SIGKILL, and the process reaped.
  void kill();
  // SIGSTOP, and waits (bounded) until the process is stopped: its files then hold what a kill at this
  // moment would leave. false when it did not stop.
  bool pause();
  // SIGCONT.
  void resume();
  // SIGTERM: the orderly end; its exit code.
  int stop();
  QString log() const { return log_; }

 private:
  QProcess process_;
  QString log_;
};

// A client of one of the server's sockets sending its requests one after the other, each on the
// previous reply. The replies of postings it takes go to a map from the posting's key to the reply.
class CrashClient {
 public:
  using Replies = std::map<QString, QByteArray>;
  virtual ~CrashClient() = default;

  bool busy() const { return connected_ && !client_.closedByServer() && sending(); }
  bool hasReply() const { return client_.framesReady() > 0; }
  // Whether the request last sent is a posting whose reply has not come yet.
  virtual bool awaitsPosting() const = 0;
  // Takes the reply that arrived and sends the next request.
  virtual void onReply(Replies& replies) = 0;
  // Replies that arrive from now on are taken, but nothing more is sent.
  void stopSending() { stopped_ = true; }
  const std::vector<QString>& faults() const { return faults_; }

 protected:
  explicit CrashClient(int port);
  virtual bool sending() const = 0;
  QByteArray takeReply();

  test::WireClient client_;
  bool connected_ = false;
  bool stopped_ = false;
  std::vector<QString> faults_;
};

using CrashClients = std::vector<std::unique_ptr<CrashClient>>;

// Posts its invoices over the transaction socket, each in its four steps; the completion's reply is
// kept under the invoice number.
class Poster : public CrashClient {
 public:
  explicit Poster(std::deque<TestInvoice> invoices);
  bool awaitsPosting() const override;
  void onReply(Replies& completions) override;

 private:
  bool sending() const override { return step_ >= 0; }
  int lastStep() const { return 2 + static_cast<int>(current_.lines.size()); }
  QByteArray expectedReply() const;
  void next();
  void send();

  std::deque<TestInvoice> invoices_;
  TestInvoice current_;
  int step_ = -1;
};

// Runs the clients until each is done or cut off. Once armed() holds it looks at reached() between
// events, without waiting. When it holds: without whileStopped the server is killed at once; with it the
// server is stopped, the replies that had arrived are taken, and whileStopped() says whether the server
// goes on (true) or is killed there. After a kill it takes the replies that had arrived. true when it
// killed.
bool Drive(CrashClients& clients, CrashClient::Replies& replies, ServerProcess& server,
           const std::function<bool()>& armed, const std::function<bool()>& reached,
           const std::function<bool()>& whileStopped = {});

void CollectFaults(const CrashClients& clients, std::vector<QString>& faults);

std::uintmax_t FileSize(const QString& path);
// Where a data file of the program folder lies.
QString DataFilePath(const QString& folder, const database::DataFile& file);
// The rollback journal of the current year's history file: it has content only while a write
// transaction on the file is under way (the journal mode truncates it at each commit).
QString HistoryJournal(const QString& folder);
// A copy of the program folder, to be read in place of it: what a kill cut short stays in the original
// for the server to roll back itself on its next start. (A cut journal names its super-journal by its
// absolute path, so the copy's journals are rolled back as the originals would be.)
bool CopyFolder(const QString& from, const QString& to);
// The number a reply carries in its seven digits after "C/SI/".
int ConfirmNumberOf(const QByteArray& reply);

// The summary file and the history file of a year (the current one unless named) of a program folder no
// server runs on, opened as the server opens them; a test failure when one does not open.
class FolderFiles {
 public:
  explicit FolderFiles(const QString& folder, const char* year = kYear);
  bool ok() const { return summary_ && history_ && !historyTables_.isEmpty(); }
  QString site() const { return protocol_->siteSuffix(); }
  dao::Database& summary() { return *summary_; }
  dao::Database& history() { return *history_; }
  const QStringList& historyTables() const { return historyTables_; }

 private:
  std::optional<dao::Database> open(const database::DataFile& file);

  dao::Engine engine_;
  platform::SystemLibrary library_;
  database::PasswordState passwords_;
  platform::ScriptedPrompter prompter_;
  std::optional<database::OpenProtocol> protocol_;
  std::optional<dao::Database> summary_;
  std::optional<dao::Database> history_;
  QStringList historyTables_;
};

struct LoggedInvoice {
  int headers = 0;
  int lines = 0;
  int lineRange = 0;  // DetailRecNoEnd - DetailRecNoStart + 1
  bool linesInRange = true;
  int confirmNumber = 0;
  int costRows = 0;
  int arRows = 0;  // its row on the AR card or, settled, in the year's archive
};

struct StoreContents {
  std::map<QString, LoggedInvoice> invoices;
  std::vector<int> confirmNumbers;  // of the header log, sorted
  int repeatedLineNumbers = 0;      // NoUrut values found more than once in the detail log
};

// Reads the week's logs, the cost records, the AR card and its archive of a program folder no server
// runs on.
StoreContents ReadStore(const QString& folder);

// Every invoice sent is whole or absent, every confirmed one present under its number, no rows of an
// invoice never sent, no line number twice.
void ExpectWholeOrAbsent(const StoreContents& store, const std::vector<TestInvoice>& sent,
                         const CrashClient::Replies& completions, const std::string& when);
// Sorted numbers read 1, 2, 3 ...: each posting takes the next, a posting cut short gives its back.
void ExpectNumbersFromOne(const std::vector<int>& sorted, const std::string& when);

}  // namespace si::invoice::testing
