// The records storage a thread keeps between its all-matches searches.
//
// The records of many matches take tens of megabytes (72 bytes a group and
// match). A block that large the C library maps afresh for every vector and
// unmaps when it is freed, so each search with a new results object would
// touch every page of its records for the first time: a page fault for
// every 4 KiB, which costs more than the search itself. Instead, each
// thread keeps the largest such block its results objects leave behind
// (one per subject type) and its next all-matches search writes into it.
#include <cstddef>
#include <string>
#include <vector>

#include "utils/regex/results.h"

namespace regex {
namespace detail {

namespace {

// Blocks below this size come from the C library's heap and are reused
// there; above the limit, a thread does not keep the memory for later.
constexpr std::size_t kept_storage_least = std::size_t(1) << 20;
constexpr std::size_t kept_storage_most = std::size_t(128) << 20;

// Whether the thread's slot exists. Constant-initialised, so it may be read
// after the slot itself has gone at the thread's end, when results objects
// destroyed later keep nothing.
enum slot_state : unsigned char { slot_none, slot_live, slot_gone };

template <class IT>
slot_state &thread_state() noexcept {
  thread_local slot_state state = slot_none;
  return state;
}

// The block kept: an empty vector with its capacity.
template <class IT>
struct storage_slot {
  std::vector<backref_tag<IT>> records;
  storage_slot() noexcept { thread_state<IT>() = slot_live; }
  ~storage_slot() { thread_state<IT>() = slot_gone; }
};

template <class IT>
std::vector<backref_tag<IT>> &thread_slot() noexcept {
  thread_local storage_slot<IT> slot;
  return slot.records;
}

}  // namespace

template <class IT>
void keep_records_storage(std::vector<backref_tag<IT>> &records) noexcept {
  const std::size_t bytes = records.capacity() * sizeof(backref_tag<IT>);
  if (bytes < kept_storage_least || bytes > kept_storage_most || thread_state<IT>() == slot_gone) return;
  std::vector<backref_tag<IT>> &kept = thread_slot<IT>();
  if (records.capacity() <= kept.capacity()) return;
  // records takes the smaller block, which its owner frees.
  records.clear();
  kept.swap(records);
}

template <class IT>
void take_records_storage(std::vector<backref_tag<IT>> &records) noexcept {
  if (thread_state<IT>() != slot_live) return;
  std::vector<backref_tag<IT>> &kept = thread_slot<IT>();
  if (kept.capacity() <= records.capacity()) return;
  records.clear();
  kept.swap(records);
  std::vector<backref_tag<IT>>().swap(kept);  // the smaller block is freed
}

template void keep_records_storage(std::vector<backref_tag<std::wstring::const_iterator>> &) noexcept;
template void keep_records_storage(std::vector<backref_tag<const wchar_t *>> &) noexcept;
template void take_records_storage(std::vector<backref_tag<std::wstring::const_iterator>> &) noexcept;
template void take_records_storage(std::vector<backref_tag<const wchar_t *>> &) noexcept;

}  // namespace detail
}  // namespace regex
