#pragma once

#include <QString>

#include <array>

#include "gl/gl_chart.h"

// FindGLAccountMapping: the GL account and department each audit category of an invoice line posts to,
// by transaction type, warehouse, and the line's item, product group and principal.
namespace si::gl {

// Slots 1..9 at indexes 0..8: an account and a department code each, without surrounding blanks, empty
// when the slot is not mapped.
struct AccountMappingSlots {
  std::array<QString, kMappingSlots> account;
  std::array<QString, kMappingSlots> dept;
};

// The levels are tried from the type's start level (item, then group, principal, general, as each
// level's rule allows), first with the warehouse's own rows and then once with the rows for every
// warehouse. Nothing found leaves every slot empty. Codes are passed without surrounding blanks.
AccountMappingSlots FindGLAccountMapping(const GLChart& chart, qint16 typeOfTransaction,
                                         const QString& warehouse, const QString& principal,
                                         const QString& group, const QString& item);

}  // namespace si::gl
