#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "net/slot_state.h"

namespace si::net {

// The connection slots of one family: slot 0 is the listener; slots 1..32767 are made on demand and
// never destroyed. An accept takes the lowest slot without a live connection.
class SlotTable {
 public:
  static constexpr qint16 kMaxSlot = 32767;

  SlotTable(Family family, std::function<std::unique_ptr<SlotState>()> makeState);

  Family family() const { return family_; }

  // The lowest free slot, else a new one, marked in use for generation; nullopt when all 32767 are
  // taken. The slot's stream and acknowledgement fields are reset.
  std::optional<qint16> acquire(quint64 generation);
  // The slot is free again (the close path has written its values).
  void release(qint16 slot);

  // Makes the per-slot states reach index + 1 (the grower every arrival calls first); never shrinks.
  void grow(qint16 index);

  SlotState& state(qint16 slot);
  const SlotState& state(qint16 slot) const;
  bool isLive(qint16 slot, quint64 generation) const;

  // A new connection generation: 64-bit, never reused.
  quint64 nextGeneration() { return ++lastGeneration_; }

  // Counters of the slot tables as the status panels and tests see them.
  qint16 slotCount() const { return slotCount_; }          // highest slot an accept has used
  qint16 inUseCapacity() const { return inUseCapacity_; }  // grows in steps of 5
  qint32 grownBound() const { return grownBound_; }        // highest index with a state
  int inUseCount() const;

 private:
  Family family_;
  std::function<std::unique_ptr<SlotState>()> makeState_;
  std::vector<std::unique_ptr<SlotState>> states_;  // index = slot
  qint16 slotCount_ = 0;
  qint16 inUseCapacity_ = 0;
  qint32 grownBound_ = 0;
  quint64 lastGeneration_ = 0;
};

}  // namespace si::net
