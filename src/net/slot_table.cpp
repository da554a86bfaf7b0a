/*
 * Hands out and frees the connection slots of one family. acquire reuses the lowest slot whose
 * liveGeneration is 0, or else appends a slot, growing states_ and the capacity counter. release
 * clears only the live marks, so a slot's values stay for the next client. grow, state and isLive
 * all work on the same states_ vector, indexed by slot number.
 */
#include "net/slot_table.h"

namespace si::net {

SlotTable::SlotTable(Family family, std::function<std::unique_ptr<SlotState>()> makeState)
    : family_(family), makeState_(std::move(makeState)) {
  // Slot 0 gets its state at construction, so slot numbers index states_ directly.
  states_.push_back(makeState_());
}

std::optional<qint16> SlotTable::acquire(quint64 generation) {
  qint16 chosen = 0;
  // An int counter: a qint16 one would wrap past the last slot when every slot is in use.
  for (int slot = 1; slot <= slotCount_; ++slot) {
    if (states_[slot]->liveGeneration == 0) {
      chosen = static_cast<qint16>(slot);
      break;
    }
  }
  // No free slot among those used so far: a new one past slotCount_. With slotCount_ 5 and
  // inUseCapacity_ 5, the sixth client takes slot 6, and the capacity becomes 10.
  if (chosen == 0) {
    if (slotCount_ == kMaxSlot) return std::nullopt;
    chosen = ++slotCount_;
    if (slotCount_ > inUseCapacity_)
      inUseCapacity_ = static_cast<qint16>(std::min<int>(inUseCapacity_ + 5, kMaxSlot));
    while (static_cast<int>(states_.size()) <= chosen) states_.push_back(makeState_());
  }
  SlotState& s = *states_[chosen];
  s.resetForAccept();
  s.liveGeneration = generation;
  s.InUseFlag = 1;
  return chosen;
}

void SlotTable::release(qint16 slot) {
  SlotState& s = state(slot);
  s.InUseFlag = 0;
  s.liveGeneration = 0;
}

void SlotTable::grow(qint16 index) {
  if (index < 0 || grownBound_ >= index) return;
  // grow(3) sets bound 4 and leaves states_ with 5 entries, indices 0 to 4; a later grow(2)
  // returns at once.
  const int bound = std::min<int>(index + 1, kMaxSlot);
  while (static_cast<int>(states_.size()) <= bound) states_.push_back(makeState_());
  grownBound_ = bound;
}

SlotState& SlotTable::state(qint16 slot) {
  return *states_.at(static_cast<size_t>(slot));
}

const SlotState& SlotTable::state(qint16 slot) const {
  return *states_.at(static_cast<size_t>(slot));
}

bool SlotTable::isLive(qint16 slot, quint64 generation) const {
  // Generation 0 and slot 0 are never live, so a free slot never matches.
  return generation != 0 && slot > 0 && static_cast<size_t>(slot) < states_.size() &&
         states_[slot]->liveGeneration == generation;
}

int SlotTable::inUseCount() const {
  int n = 0;
  for (const auto& s : states_) n += s->InUseFlag == 1 ? 1 : 0;
  return n;
}

}  // namespace si::net
