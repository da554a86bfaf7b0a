#include "tools/restore_moves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "tools/backup_log.h"

namespace si::tools {

namespace {

// What the files on the disk show of one move of a list written after the copies.
enum class Shown {
  Replaced,  // no copy beside the target, which holds the copy's bytes: its rename was made
  Ready,     // the copy is beside its target and whole: its rename was not made and can be
  AsBefore,  // the target is as it was before the restore (a copy beside it, not whole, is of no use)
  Neither,   // nothing shows whether its rename was made
};

Shown Show(const RestoreMove& m) {
  // The rename takes the copy's name away in the step that puts it in the target's place.
  if (QFileInfo::exists(m.temporary))
    return m.copy && SumOfFile(m.temporary) == m.copy ? Shown::Ready : Shown::AsBefore;
  const bool present = QFileInfo::exists(m.target);
  const std::optional<FileSum> target = present ? SumOfFile(m.target) : std::nullopt;
  if (target && target == m.copy) return Shown::Replaced;
  if (m.kept.isEmpty()) return present ? Shown::Neither : Shown::AsBefore;
  if (target && QFileInfo::exists(m.kept) && SumOfFile(m.kept) == target) return Shown::AsBefore;
  return Shown::Neither;
}

QString Native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

QString Relative(const QString& programFolder, const QStringList& paths) {
  QStringList relative;
  for (const QString& path : paths) relative << QDir(programFolder).relativeFilePath(path);
  return relative.join(QStringLiteral(", "));
}

// Two names of one file on this disk: copying one over the other would empty it.
bool SameFile(const QString& a, const QString& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
         ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// What puts a file back from the move of the first restore whose copies were whole: its kept content, or,
// where it had none, nothing (the file is the backup's).
QString KeptContentStep(const RestoreMove& m) {
  if (m.kept.isEmpty()) {
    if (!QFileInfo::exists(m.target)) return {};
    return QStringLiteral("%1 was added by the backup and has no kept file: remove it.")
        .arg(Native(m.target));
  }
  if (!QFileInfo::exists(m.kept))
    return QStringLiteral("%1 should go back to %2, but it is missing.")
        .arg(Native(m.kept), Native(m.target));
  if (SameFile(m.kept, m.target))
    return QStringLiteral("%1 is already its kept file %2: leave it.").arg(Native(m.target), Native(m.kept));
  return QStringLiteral("%1 goes back to %2.").arg(Native(m.kept), Native(m.target));
}

bool SetsJournalsAside(const RestoreMove& m) {
  return std::any_of(m.journals.begin(), m.journals.end(),
                     [](const auto& journal) { return QFileInfo::exists(journal.second); });
}

// What puts the files of `lists` (in the order their restores began) back by hand, a line a step, for
// each list. A file that several lists name goes back from the kept file of the first restore whose
// copies were whole: no restore before it renamed anything, so its kept file holds what the file held
// before the first restore, while a later one may have kept an earlier one's copy. The journals go back
// from the first restore that set any aside: it moved them from the file as it was.
std::vector<QStringList> HandSteps(const std::vector<const RestoreList*>& lists) {
  struct Named {
    std::size_t list;
    const RestoreMove* move;
  };
  // A list is taken only where each target is spelt as the server opens it: one file, one name.
  std::map<QString, std::vector<Named>> byTarget;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    for (const RestoreMove& m : lists[i]->moves) byTarget[m.target].push_back({i, &m});
  }
  const QString notTheSites = QStringLiteral("%1 was %2 by a later restore and is not the site's: leave it.");
  std::vector<QStringList> steps(lists.size());
  for (std::size_t i = 0; i < lists.size(); ++i) {
    for (const RestoreMove& m : lists[i]->moves) {
      const std::vector<Named>& named = byTarget[m.target];
      const auto first = [&](auto&& pred) { return std::find_if(named.begin(), named.end(), pred); };
      const auto whole = first([&](const Named& n) { return lists[n.list]->copied; });
      const auto asideFirst = first([](const Named& n) { return SetsJournalsAside(*n.move); });
      const auto at = first([&](const Named& n) { return n.move == &m; });
      QStringList& lines = steps[i];
      if (whole == named.end()) {
        // No restore renamed it.
        if (at == named.begin() && QFileInfo::exists(m.target))
          lines << QStringLiteral("%1 is as it was before the restore: leave it.").arg(Native(m.target));
      } else if (at == whole) {
        if (const QString step = KeptContentStep(m); !step.isEmpty()) lines << step;
      } else if (at > whole && lists[i]->copied && !m.kept.isEmpty()) {
        lines << notTheSites.arg(Native(m.kept), QStringLiteral("kept"));
      }
      for (const auto& [journal, aside] : m.journals) {
        if (!QFileInfo::exists(aside)) continue;
        lines << (at == asideFirst ? QStringLiteral("%1 goes back to %2.").arg(Native(aside), Native(journal))
                                   : notTheSites.arg(Native(aside), QStringLiteral("set aside")));
      }
    }
  }
  return steps;
}

// Puts the target's kept content back, or removes the target when it had none.
bool PutKeptBack(const RestoreMove& m, const FileSteps& steps) {
  if (m.kept.isEmpty()) return steps.remove(m.target);
  const QString second = PuttingBackNameOf(m);
  // One left by a put-back that was cut: the keep below fails if it stays.
  (void)steps.remove(second);
  if (!steps.keep(m.kept, second) || !steps.replace(second, m.target)) return false;
  // A target that is already a name of the kept file leaves the second name where it was.
  return steps.remove(second);
}

// A settle cut while it put a kept file back may have left its second name; the kept file stays.
void RemoveSecondNames(const std::vector<RestoreMove>& moves, const FileSteps& steps) {
  for (const RestoreMove& m : moves) {
    if (!steps.remove(PuttingBackNameOf(m)))
      qCWarning(lcBackup) << "restore: cannot remove" << PuttingBackNameOf(m);
  }
}

enum class Plan { Finish, PutBack };

// One list as the files show it, before anything is done.
struct Judged {
  RestoreList list;
  Plan plan = Plan::PutBack;
  UnsettledRestore unsettled;  // `why` empty: it can be settled
};

Judged Judge(const QString& programFolder, const QString& keptFolder, const QString& siteCode) {
  Judged j;
  j.unsettled.keptFolder = keptFolder;
  std::variant<RestoreList, QString> read = ReadRestoreMoves(programFolder, keptFolder, siteCode);
  if (const QString* why = std::get_if<QString>(&read)) {
    j.list.file = RestoreListFile(keptFolder);
    j.unsettled.list = j.list.file;
    j.unsettled.why = *why;
    return j;
  }
  j.list = std::get<RestoreList>(std::move(read));
  j.unsettled.list = j.list.file;
  j.unsettled.backupFolder = j.list.backupFolder;
  std::vector<RestoreMove>& moves = j.list.moves;
  // No rename is made before the list says the copies are whole: a list written before them leaves
  // every target as it was.
  std::vector<Shown> shown;
  QStringList neither;
  for (const RestoreMove& m : moves) {
    shown.push_back(j.list.copied ? Show(m) : Shown::AsBefore);
    if (shown.back() == Shown::Neither) neither << m.target;
  }
  if (!neither.isEmpty()) {
    j.unsettled.why = QStringLiteral("These files are neither the backup's nor as they were before it: ") +
                      Relative(programFolder, neither) + QLatin1Char('.');
    return j;
  }
  for (std::size_t i = 0; i < moves.size(); ++i) moves[i].replaced = shown[i] == Shown::Replaced;
  const bool finishable = std::all_of(shown.begin(), shown.end(),
                                      [](Shown s) { return s == Shown::Replaced || s == Shown::Ready; });
  j.plan = finishable ? Plan::Finish : Plan::PutBack;
  if (j.plan == Plan::PutBack) {
    QStringList lost;
    for (const RestoreMove& m : moves) {
      if (m.replaced && !m.kept.isEmpty() && !QFileInfo::exists(m.kept)) lost << m.kept;
    }
    if (!lost.isEmpty())
      j.unsettled.why = QStringLiteral("These files kept from before it are missing: ") +
                        Relative(programFolder, lost) + QLatin1Char('.');
  }
  return j;
}

// Two lists that name one file: the copy beside it would be either's, and what one restore kept may be
// the other's copy. Such files are put back by hand, from what the first restore kept.
void RefuseSharedTargets(std::vector<Judged>& judged) {
  std::vector<std::set<QString>> targets(judged.size());
  for (std::size_t i = 0; i < judged.size(); ++i) {
    for (const RestoreMove& m : judged[i].list.moves) targets[i].insert(m.target);
  }
  for (std::size_t a = 0; a < judged.size(); ++a) {
    for (std::size_t b = 0; b < judged.size(); ++b) {
      if (a == b || !judged[a].unsettled.why.isEmpty()) continue;
      const std::set<QString>& theirs = targets[b];
      if (std::any_of(targets[a].begin(), targets[a].end(),
                      [&](const QString& t) { return theirs.count(t) > 0; })) {
        judged[a].unsettled.why =
            QStringLiteral(
                "The list of another restore, %1, names the same files: a start does not settle files "
                "that two restores did not end over.")
                .arg(Native(judged[b].list.file));
      }
    }
  }
}

// Finishes the swap or puts the kept files back; the list goes once the files are on the disk.
std::optional<UnsettledRestore> Act(const QString& programFolder, Judged& j, const FileSteps& steps) {
  std::vector<RestoreMove>& moves = j.list.moves;
  j.unsettled.touched = true;
  // What was done stays on the disk with the list, and the operator is told how to go on by hand.
  const auto stuck = [&](const QString& why) {
    SyncMoves(moves, j.list.keptFolder);
    j.unsettled.why = why;
    j.unsettled.putBackByHand = HandSteps({&j.list}).front();
    return std::optional<UnsettledRestore>(j.unsettled);
  };
  const auto listed = [&](const QString& what, const QStringList& files) {
    return files.isEmpty() ? QString() : what + Relative(programFolder, files) + QLatin1Char('.');
  };
  const bool finish = j.plan == Plan::Finish;
  if (finish) {
    for (RestoreMove& m : moves) {
      if (!m.replaced && !PutInPlace(m, steps))
        return stuck(listed(QStringLiteral("The backup's copy cannot be put in the place of "), {m.target}));
    }
  } else if (!PutBack(moves, steps)) {
    QStringList notBack, copies, journals;
    for (const RestoreMove& m : moves) {
      if (m.replaced) notBack << m.target;
      if (!m.replaced && QFileInfo::exists(m.temporary)) copies << m.target;
      for (const auto& [journal, aside] : m.journals) {
        if (QFileInfo::exists(aside) && !QFileInfo::exists(journal)) journals << journal;
      }
    }
    QStringList why{
        listed(QStringLiteral("These files cannot be put back as they were: "), notBack),
        listed(QStringLiteral("The copies beside these files cannot be removed: "), copies),
        listed(QStringLiteral("These journals cannot be put back beside their files: "), journals)};
    why.removeAll(QString());
    return stuck(why.join(QLatin1Char(' ')));
  }
  RemoveSecondNames(moves, steps);
  // The moves and the second names' removal are on the disk before the list goes.
  SyncMoves(moves, j.list.keptFolder);
  qCWarning(lcBackup).noquote() << QStringLiteral("a restore of %1 did not end:").arg(j.list.backupFolder)
                                << (finish ? "the swap is finished, the backup's files are in place"
                                           : "the files as they were before it are back");
  RemoveRestoreMoves(j.list.keptFolder);
  return std::nullopt;
}

}  // namespace

bool PutInPlace(RestoreMove& move, const FileSteps& steps) {
  for (const auto& [journal, aside] : move.journals) {
    if (QFileInfo::exists(journal) && !steps.replace(journal, aside)) {
      qCWarning(lcBackup) << "restore: cannot move aside" << journal;
      return false;
    }
  }
  if (!steps.replace(move.temporary, move.target)) {
    qCWarning(lcBackup) << "restore: cannot rename over" << move.target;
    return false;
  }
  move.replaced = true;
  return true;
}

bool PutBack(std::vector<RestoreMove>& moves, const FileSteps& steps) {
  bool all = true;
  for (RestoreMove& m : moves) {
    if (m.replaced) {
      if (PutKeptBack(m, steps)) {
        m.replaced = false;
      } else {
        qCCritical(lcBackup) << "restore: cannot put back" << m.target << "; its copy is" << m.kept;
        all = false;
        // Its journals stay aside while the backup's bytes are in its place.
        continue;
      }
    } else if (QFileInfo::exists(m.temporary) && !steps.remove(m.temporary)) {
      qCWarning(lcBackup) << "restore: cannot remove" << m.temporary;
      all = false;
    }
    for (const auto& [journal, aside] : m.journals) {
      if (QFileInfo::exists(aside) && !QFileInfo::exists(journal) && !steps.replace(aside, journal))
        all = false;
    }
  }
  return all;
}

void SyncMoves(const std::vector<RestoreMove>& moves, const QString& keptFolder) {
  // The kept folder's own name too: a start looks for the list there.
  std::set<QString> folders{keptFolder, QFileInfo(keptFolder).path()};
  for (const RestoreMove& m : moves) folders.insert(QFileInfo(m.target).path());
  for (const QString& folder : folders) (void)SyncFolder(folder);
}

std::vector<UnsettledRestore> SettleInterruptedRestores(const QString& programFolder, const QString& siteCode,
                                                        const FileSteps& steps) {
  std::vector<Judged> judged;
  for (const QString& keptFolder : RestoreListsLeft(programFolder))
    judged.push_back(Judge(programFolder, keptFolder, siteCode));
  RefuseSharedTargets(judged);
  std::vector<UnsettledRestore> unsettled;
  // A start that cannot settle every list changes nothing; what it says to do by hand is read over all
  // of them, since two may name one file.
  if (std::any_of(judged.begin(), judged.end(), [](const Judged& j) { return !j.unsettled.why.isEmpty(); })) {
    std::vector<const RestoreList*> lists;
    for (const Judged& j : judged) lists.push_back(&j.list);
    const std::vector<QStringList> byHand = HandSteps(lists);
    for (std::size_t i = 0; i < judged.size(); ++i) {
      if (judged[i].unsettled.why.isEmpty()) continue;
      unsettled.push_back(judged[i].unsettled);
      unsettled.back().putBackByHand = byHand[i];
    }
    return unsettled;
  }
  RemoveCutListWrites(programFolder);
  for (Judged& j : judged) {
    if (std::optional<UnsettledRestore> left = Act(programFolder, j, steps))
      unsettled.push_back(std::move(*left));
  }
  return unsettled;
}

QString UnsettledRestoreText(const QString& programFolder, const std::vector<UnsettledRestore>& unsettled) {
  const QString crLf = QStringLiteral("\r\n");
  const bool touched =
      std::any_of(unsettled.begin(), unsettled.end(), [](const UnsettledRestore& u) { return u.touched; });
  QString text = touched
                     ? QStringLiteral(
                           "A restore did not end, and the start could not settle the files in %1: a step "
                           "failed. The server does not start; what the start did is in the log.")
                           .arg(Native(programFolder))
                     : QStringLiteral(
                           "A restore did not end, and the files in %1 do not show whether they are all the "
                           "backup's or all as they were before it. The server does not start, and nothing "
                           "was changed.")
                           .arg(Native(programFolder));
  for (const UnsettledRestore& u : unsettled) {
    text += crLf + crLf;
    if (!u.backupFolder.isEmpty())
      text += QStringLiteral("Restore of the backup %1").arg(u.backupFolder) + crLf;
    text += u.why + crLf;
    text += QStringLiteral("The files as they were before it: %1").arg(Native(u.keptFolder)) + crLf;
    text += QStringLiteral("The list of its moves: %1").arg(Native(u.list));
    if (!u.putBackByHand.isEmpty()) {
      text += crLf + QStringLiteral("To put the files back as they were:");
      for (const QString& line : u.putBackByHand) text += crLf + QStringLiteral("- ") + line;
    }
  }
  text +=
      crLf + crLf +
      QStringLiteral(
          "To start the server, put the files back as the lines above say, or copy the backup's files in "
          "their place; then remove the copies ending in \".restoring\", the names ending in "
          "\".putting-back\" and each list of moves named above. A list that is not taken does not say for "
          "sure what its restore did, and no line above puts its files back: before you change anything, "
          "compare the files it names with the files as they were before it.");
  return text;
}

}  // namespace si::tools
