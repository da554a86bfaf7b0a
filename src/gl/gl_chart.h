#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <vector>

#include "dao/database.h"
#include "dao/result.h"
#include "gl/gl_stand_in.h"

// The GL server's account mapping (COAMappingFile) and chart of accounts (COAMasterFile), read once per
// audit run. A look-up finds what "Select * from COAMappingFile<Site> Where ..." would give first: rows
// in stored order, codes compared without surrounding blanks and ignoring the case of letters.
namespace si::gl {

// PGPSelection.
enum class MappingLevel : qint16 { General = 0, Principal = 1, Group = 2, Item = 3 };

// A mapping row's slots, without surrounding blanks (a Null slot reads blank).
struct MappingSlots {
  std::array<QString, kMappingSlots> account;
  std::array<QString, kMappingSlots> dept;
  std::array<QString, kMappingSlots> journal;
  bool usable() const;  // at least one account is not blank
};

class GLChart {
 public:
  void addMapping(const MappingRow& row);
  void addChartAccount(const QString& account, const QString& department);

  // The first row for the type, warehouse, level and code (the code is ignored at the general level);
  // nullptr when none.
  const MappingSlots* find(qint16 type, const QString& warehouse, MappingLevel level, const QString& code) const;
  // Whether the chart of accounts holds the pair, each code right-aligned in 8.
  bool hasAccount(const QString& account, const QString& department) const;

  // Reads both tables of the GL summary database.
  static dao::Result<GLChart> Load(dao::Database& summary, const QString& site);

 private:
  static QString Key(qint16 type, const QString& warehouse, MappingLevel level, const QString& code);

  std::vector<MappingSlots> rows_;
  QHash<QString, int> first_;
  QSet<QString> accounts_;
};

}  // namespace si::gl
