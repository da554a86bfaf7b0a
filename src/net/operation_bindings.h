#pragma once

#include <QString>
#include <QStringList>

#include <map>

// The serving operations bound to a command table's rows, by the names the table gives them. A row
// whose operation is not bound answers nothing, as an unknown command does; the names still unbound
// are listed at start-up so that a row that lost its binding is seen.
namespace si::net {

template <class Operation>
class OperationBindings {
 public:
  // names: every operation the table names, in table order (a name may repeat).
  explicit OperationBindings(QStringList names) : names_(std::move(names)) { names_.removeDuplicates(); }

  // false for a name the table does not know (nothing is bound then).
  bool bind(const QString& name, Operation operation) {
    if (!names_.contains(name)) return false;
    operations_[name] = std::move(operation);
    return true;
  }
  const Operation* find(const QString& name) const {
    const auto found = operations_.find(name);
    return found == operations_.end() ? nullptr : &found->second;
  }
  // The names without an operation, in table order.
  QStringList unbound() const {
    QStringList open;
    for (const QString& name : names_) {
      if (!operations_.count(name)) open << name;
    }
    return open;
  }

 private:
  QStringList names_;
  std::map<QString, Operation> operations_;
};

}  // namespace si::net
