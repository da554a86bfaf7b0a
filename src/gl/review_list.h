#pragma once

#include <QString>
#include <QSet>
#include <QStringList>

#include <optional>

// The review list of the audit window: one entry per document with a difference, "<document> $ <row>",
// the row being where the document was first flagged.
namespace si::gl {

class ReviewList {
 public:
  // Adds the document unless an entry names it already (letter case counts).
  void AddDocumentToReview(const QString& document, int row);
  void clear() {
    entries_.clear();
    listed_.clear();
  }
  const QStringList& entries() const { return entries_; }
  int count() const { return static_cast<int>(entries_.size()); }

  // The grid row an entry names: the number after its first "$"; nullopt without "$" or when that
  // number is beyond an int.
  static std::optional<int> RowOf(const QString& entry);

 private:
  QStringList entries_;
  // What each entry names: its text before the first " $".
  QSet<QString> listed_;
};

}  // namespace si::gl
