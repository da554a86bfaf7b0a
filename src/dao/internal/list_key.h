#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "dao/value.h"

namespace dao::internal {

// Mixes one item of a key list into a hash. Names hash by length and last character: enough to tell
// the lists in use apart ("SalesQtyMo3", "SalesQtyMo4"), and cheaper than every character at every
// look-up. Values hash by kind and whole payload.
std::size_t hashItem(std::size_t h, const QString& name);
std::size_t hashItem(std::size_t h, const Value& value);

// A hash-map key of a pointer and lists of items: a table and the names of fields, a condition text and
// its columns and parameters. The map keeps copies of the lists; a look-up goes by a View of the
// caller's lists and copies nothing, as look-ups come at every open.
template <class Pointer, class... Items>
struct ListKey {
  Pointer pointer;
  std::tuple<std::vector<Items>...> lists;

  struct View {
    Pointer pointer;
    std::tuple<const std::vector<Items>&...> lists;
  };

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(const ListKey& key) const { return of(key.pointer, key.lists); }
    std::size_t operator()(const View& key) const { return of(key.pointer, key.lists); }

    template <class Lists>
    static std::size_t of(Pointer pointer, const Lists& lists) {
      std::size_t h = std::hash<const void*>{}(pointer);
      std::apply([&h](const auto&... list) { (mix(h, list), ...); }, lists);
      return h;
    }
    template <class Item>
    static void mix(std::size_t& h, const std::vector<Item>& list) {
      h = h * 31 + list.size();
      for (const Item& item : list) h = hashItem(h, item);
    }
  };

  struct Equal {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return a.pointer == b.pointer && a.lists == b.lists;
    }
  };
};

template <class Mapped, class Pointer, class... Items>
using ListKeyMap =
    std::unordered_map<ListKey<Pointer, Items...>, Mapped, typename ListKey<Pointer, Items...>::Hash,
                       typename ListKey<Pointer, Items...>::Equal>;

}  // namespace dao::internal
