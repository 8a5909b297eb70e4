#include "utils/xml/detail/xmlstore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "utils/xml/xmlnode.h"

namespace pcutil {

// --- counted strings ---------------------------------------------------------

namespace xmlstr {

void ThrowTooLong() { throw std::length_error("XML text too long"); }

wchar_t *Fill(void *memory, const wchar_t *text, size_t length) {
  CheckLength(length);
  *static_cast<uint32_t *>(memory) = static_cast<uint32_t>(length);
  auto *chars = reinterpret_cast<wchar_t *>(static_cast<uint32_t *>(memory) + 1);
  // Names and short values: two or four overlapping blocks of four
  // characters, cheaper than a call.
  constexpr size_t kBlock = 4 * sizeof(wchar_t);
  if (length < 4) {
    for (size_t i = 0; i < length; ++i) chars[i] = text[i];
  } else if (length <= 8) {
    std::memcpy(chars, text, kBlock);
    std::memcpy(chars + length - 4, text + length - 4, kBlock);
  } else if (length <= 16) {
    std::memcpy(chars, text, kBlock);
    std::memcpy(chars + 4, text + 4, kBlock);
    std::memcpy(chars + length - 8, text + length - 8, kBlock);
    std::memcpy(chars + length - 4, text + length - 4, kBlock);
  } else {
    std::memcpy(chars, text, length * sizeof(wchar_t));
  }
  chars[length] = L'\0';
  return chars;
}

const wchar_t *NewOwned(const wchar_t *text, size_t length) {
  CheckLength(length);
  return Fill(::operator new(Bytes(length)), text, length);
}

void FreeOwned(const wchar_t *s) noexcept {
  if (s) ::operator delete(const_cast<uint32_t *>(reinterpret_cast<const uint32_t *>(s) - 1));
}

size_t Hash(const wchar_t *text, size_t length) noexcept {
  // Names are short: two characters at a time, mixed at the end.
  uint64_t h = length * 0x9E3779B97F4A7C15ull;
  size_t i = 0;
  for (; i + 1 < length; i += 2)
    h = (h ^ (static_cast<uint64_t>(static_cast<uint32_t>(text[i])) << 32 | static_cast<uint32_t>(text[i + 1]))) *
        0xFF51AFD7ED558CCDull;
  if (i < length) h = (h ^ static_cast<uint32_t>(text[i])) * 0xFF51AFD7ED558CCDull;
  return static_cast<size_t>(h ^ (h >> 32));
}

}  // namespace xmlstr

// --- blocks ----------------------------------------------------------------------

// A block starts with this header; objects record their offset from it.
struct alignas(16) CXmlStore::Block {
  Block *next;
  CXmlStore *store;
};

namespace {

// Blocks grow from kFirstBlock to kLastBlock bytes, so a small tree costs
// little and a large one few allocations; every block stays below the size
// at which the C library maps memory of its own. Larger strings get a block
// each.
constexpr size_t kFirstBlock = 512;
constexpr size_t kLastBlock = 64 * 1024;
constexpr size_t kOwnBlock = kLastBlock / 4;
// The largest input whose load carves its name table from the store.
constexpr size_t kCarvedNamesInput = 16 * 1024;

}  // namespace

CXmlStore *CXmlStore::Create(size_t utf8Bytes) {
  // A byte of UTF-8 becomes at most one four-byte character; nodes and
  // attributes take about as much again as their markup.
  size_t size = kFirstBlock;
  while (size < kLastBlock && size < 4 * utf8Bytes) size *= 2;
  static_assert(sizeof(Block) % alignof(CXmlStore) == 0 && alignof(Block) >= alignof(CXmlStore));
  void *memory = std::malloc(size);
  if (!memory) throw std::bad_alloc();
  auto *block = new (memory) Block{nullptr, nullptr};
  auto *store = new (block + 1) CXmlStore();
  block->store = store;
  store->blocks_ = block;
  store->current_ = reinterpret_cast<uintptr_t>(block);
  store->cursor_ = reinterpret_cast<uintptr_t>(store + 1);
  store->limit_ = store->current_ + size;
  // A first block sized for the input and found too small (markup dense
  // with attributes) is followed by one as large, then larger ones: a
  // doubled block would mostly stay empty.
  store->nextBlock_ = size > kFirstBlock && size < kLastBlock ? size / 2 : size;
  store->expected_ = utf8Bytes;
  return store;
}

CXmlStore *CXmlStore::Of(const CXmlBase *object) noexcept {
  const char *base = reinterpret_cast<const char *>(object) - object->storeOffset_;
  return reinterpret_cast<const Block *>(base)->store;
}

CXmlStore::Block *CXmlStore::NewBlock(size_t payload) {
  void *memory = std::malloc(sizeof(Block) + payload);
  if (!memory) throw std::bad_alloc();
  Block *block = new (memory) Block{blocks_, this};
  blocks_ = block;
  return block;
}

void *CXmlStore::CarveInNewBlock(size_t size) {
  if (size >= kOwnBlock) return NewBlock(size) + 1;  // the current block stays current
  nextBlock_ = nextBlock_ < kLastBlock ? nextBlock_ * 2 : kLastBlock;
  // A string may be larger than the next block would be: that one is
  // larger then (kLastBlock holds anything below kOwnBlock).
  while (nextBlock_ - sizeof(Block) < size) nextBlock_ *= 2;
  Block *block = NewBlock(nextBlock_ - sizeof(Block));
  current_ = reinterpret_cast<uintptr_t>(block);
  cursor_ = reinterpret_cast<uintptr_t>(block + 1) + size;
  limit_ = current_ + nextBlock_;
  return block + 1;
}

const wchar_t *CXmlStore::CopyUtf8(const char *bytes, size_t n) {
  if (n == 0) return xmlstr::Empty();
  const size_t size = xmlstr::Utf8Bytes(n);
  if (size < kOwnBlock) {
    // Carved last in the current block: what the decode does not fill
    // goes back to it.
    const wchar_t *text = xmlstr::FillUtf8(Carve(size, alignof(uint32_t)), bytes, n);
    GiveBackAfter(text);
    return text;
  }
  // A long text has a block of its own: decoded into room for a character
  // per byte, then cut to the size its characters take.
  Block *block = NewBlock(size);
  const wchar_t *text = xmlstr::FillUtf8(block + 1, bytes, n);
  const size_t at = static_cast<size_t>(reinterpret_cast<const char *>(text) - reinterpret_cast<const char *>(block));
  if (void *smaller = std::realloc(block, at + xmlstr::Bytes(xmlstr::Length(text)) - sizeof(uint32_t))) {
    blocks_ = static_cast<Block *>(smaller);  // the newest block: the head of the list
    text = reinterpret_cast<const wchar_t *>(static_cast<const char *>(smaller) + at);
  }
  return text;
}

// --- names -------------------------------------------------------------------------

// Open addressing over the names seen in the current build, each slot with
// its name's hash. Bounded: long names and names beyond kMaxNames are
// copied instead of kept. The table, its recent names and its first slots
// are one allocation, cleared at once, sized to the input when the build
// announced it: a small document's load pays little for making them.
struct CXmlStore::NameTable {
  static constexpr size_t kMaxLength = 64;
  static constexpr size_t kMaxNames = 4096;
  static constexpr size_t kFirstSlots = 128;  // the most a table starts with
  struct Slot {
    const wchar_t *name;
    size_t hash;
  };
  size_t size;  // slots
  Slot *slots;  // after the recent names, until Grow
  std::unique_ptr<Slot[]> grown;
  size_t used = 0;
  // The names last seen (see RecentSlot): most names repeat, and these are
  // found without hashing. `recentCount` of them follow the table (none
  // for a build that looks names up only in the table).
  size_t recentCount;
  std::unique_ptr<Start[]> starts;
  bool inStore;  // carved from the store, not freed apart

  const wchar_t **Recent() noexcept { return reinterpret_cast<const wchar_t **>(this + 1); }

  // A table for a build of about `bytes` bytes of input (0: unknown, the
  // largest start): a name for each 32 bytes or so; a quarter of that
  // without recent names, as a UTF-8 load asks the table only for the
  // names its own sets do not keep. In `store` when given (it lives as
  // long as the store's tree), else on the heap.
  static NameTable *Create(size_t bytes, bool withRecent, CXmlStore *store) {
    size_t recent = kRecent, slots = kFirstSlots;
    if (bytes) {
      recent = 16;
      while (recent < kRecent && recent * 32 < bytes) recent *= 2;
      slots = std::min(withRecent ? recent : std::max<size_t>(recent / 4, 16), kFirstSlots);
    }
    if (!withRecent) recent = 0;
    static_assert(sizeof(NameTable) % alignof(Slot) == 0 && sizeof(Slot) % sizeof(const wchar_t *) == 0);
    const size_t size = sizeof(NameTable) + recent * sizeof(const wchar_t *) + slots * sizeof(Slot);
    void *memory = store ? store->Allocate(size) : ::operator new(size);
    auto *table = new (memory) NameTable();
    table->inStore = store != nullptr;
    table->size = slots;
    table->recentCount = recent;
    table->slots = reinterpret_cast<Slot *>(table->Recent() + recent);
    std::memset(table->Recent(), 0, recent * sizeof(const wchar_t *) + slots * sizeof(Slot));
    return table;
  }
  static void Destroy(NameTable *table) noexcept {
    if (!table) return;
    const bool inStore = table->inStore;
    table->~NameTable();
    if (!inStore) ::operator delete(table);
  }

  // The slot holding `text`, or the empty slot where it belongs.
  Slot &Find(const wchar_t *text, size_t length, size_t hash) noexcept {
    const size_t mask = size - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot &slot = slots[i];
      if (!slot.name || (slot.hash == hash && xmlstr::Equals(slot.name, text, length))) return slot;
    }
  }
  void Grow() {
    std::unique_ptr<Slot[]> bigger(new Slot[2 * size]());
    Slot *old = slots;
    const size_t oldSize = size;
    slots = bigger.get();
    size *= 2;
    for (size_t i = 0; i < oldSize; ++i)
      if (old[i].name) Find(old[i].name, xmlstr::Length(old[i].name), old[i].hash) = old[i];
    grown = std::move(bigger);  // frees the slots grown before, if any
  }
};

CXmlStore::NameTable &CXmlStore::Names(bool withRecent) {
  if (!names_) {
    // A small UTF-8 load's table is carved from the store: a few hundred
    // bytes, not an allocation of their own.
    const bool carved = !withRecent && expected_ && expected_ <= kCarvedNamesInput;
    names_ = NameTable::Create(expected_, withRecent, carved ? this : nullptr);
    if (names_->recentCount) {
      recent_ = names_->Recent();
      recentMask_ = names_->recentCount - 1;
    }
  }
  return *names_;
}

const wchar_t *CXmlStore::NewName(const wchar_t *text, size_t length, bool withRecent) {
  if (length == 0) return xmlstr::Empty();
  if (length > NameTable::kMaxLength) {
    namesCopied_ = true;
    return CopyString(text, length);
  }
  NameTable &names = Names(withRecent);
  // The name takes its slot of the recent names; the one it displaces
  // moves to the other slot of the pair, so two names that share a slot
  // are both found.
  const wchar_t **recent = recent_;
  const size_t at = recent ? RecentSlot(text, length) & recentMask_ : 0;
  auto remember = [recent, at](const wchar_t *name) {
    if (recent) {
      recent[at ^ 1] = recent[at];
      recent[at] = name;
    }
    return name;
  };
  const size_t hash = xmlstr::Hash(text, length);
  NameTable::Slot &slot = names.Find(text, length, hash);
  if (slot.name) return remember(slot.name);
  const wchar_t *name = CopyString(text, length);
  if (names.used >= NameTable::kMaxNames) {
    namesCopied_ = true;
    return name;
  }
  slot = {name, hash};
  remember(name);
  if (++names.used * 2 > names.size) names.Grow();
  return name;
}

void CXmlStore::Keep(const wchar_t *name) {
  const size_t length = xmlstr::Length(name);
  static_assert(kShortName <= NameTable::kMaxLength, "every name of NewUtf8Name fits the table");
  NameTable &names = Names(false);
  const size_t hash = xmlstr::Hash(name, length);
  NameTable::Slot &slot = names.Find(name, length, hash);
  if (slot.name) return;
  if (names.used >= NameTable::kMaxNames) {
    // Its text may come again and be copied: names are no longer unique.
    namesCopied_ = true;
    return;
  }
  slot = {name, hash};
  if (++names.used * 2 > names.size) names.Grow();
}

void CXmlStore::NewStarts() {
  names_->starts = std::make_unique<Start[]>(kStarts);
  starts_ = names_->starts.get();
}

// --- life ------------------------------------------------------------------------------

bool CXmlStore::EndBuild(size_t objects) noexcept {
  NameTable::Destroy(names_);
  names_ = nullptr;
  expected_ = 0;
  namesCopied_ = false;
  recent_ = nullptr;
  starts_ = nullptr;
  if (live_.fetch_add(objects, std::memory_order_relaxed) + objects == 0) {
    FreeAll();
    return false;
  }
  return true;
}

void CXmlStore::Release(size_t count) noexcept {
  if (live_.fetch_sub(count, std::memory_order_acq_rel) == count) FreeAll();
}

void CXmlStore::FreeAll() noexcept {
  // The store lives in its first block, the last of the list: freed last.
  Block *own = reinterpret_cast<Block *>(this) - 1;
  for (Block *b = blocks_; b != own;) {
    Block *next = b->next;
    std::free(b);
    b = next;
  }
  NameTable::Destroy(names_);
  this->~CXmlStore();
  std::free(own);
}

}  // namespace pcutil
