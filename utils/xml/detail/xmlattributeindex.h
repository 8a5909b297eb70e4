// The index of a long attribute list (CXmlAttributeList::Index), for the
// list (xmlelement.cpp) and the loader's names (xmlknownnames.h), which
// indexes a tag's attributes as it loads them.
//
// Beyond kListed records the list keeps an index: the ends of the list, the
// count and an open-addressing table of the records by name (linear
// probing, at most half full). The index of a list being loaded or copied
// lives in the store of its element, so it needs no destructor; one built
// or grown later is on the heap and owned.
#pragma once

#include <cstddef>

#include "utils/xml/detail/xmlstore.h"
#include "utils/xml/xmlelement.h"

namespace pcutil {

struct CXmlAttributeList::Index {
  CXmlAttribute *first;
  CXmlAttribute *last;
  size_t count;
  size_t mask;
  bool owned;
  CXmlAttribute **Slots() noexcept { return reinterpret_cast<CXmlAttribute **>(this + 1); }

  static size_t Bytes(size_t slots) { return sizeof(Index) + slots * sizeof(CXmlAttribute *); }
  size_t Home(const wchar_t *name, size_t length) const noexcept { return xmlstr::Hash(name, length) & mask; }
  // The slot of `name`, or the empty slot where it belongs.
  size_t Slot(const wchar_t *name, size_t length) noexcept {
    return SlotByHash(name, length, xmlstr::Hash(name, length));
  }
  // The same where the name's xmlstr::Hash is known.
  size_t SlotByHash(const wchar_t *name, size_t length, size_t hash) noexcept {
    size_t i = hash & mask;
    while (Slots()[i] && Slots()[i]->name != name && !xmlstr::Equals(Slots()[i]->name, name, length))
      i = (i + 1) & mask;
    return i;
  }
  void Insert(CXmlAttribute *a) noexcept { Slots()[Slot(a->name, xmlstr::Length(a->name))] = a; }
  // Empties slot `i` and moves later records of the probe run back into
  // the gap, so every record stays reachable from its home slot.
  void Erase(size_t i) noexcept {
    CXmlAttribute **slots = Slots();
    slots[i] = nullptr;
    for (size_t j = (i + 1) & mask; slots[j]; j = (j + 1) & mask) {
      const size_t home = Home(slots[j]->name, xmlstr::Length(slots[j]->name));
      // Move the record when its home does not lie in the run (i, j].
      if (((j - home) & mask) >= ((j - i) & mask)) {
        slots[i] = slots[j];
        slots[j] = nullptr;
        i = j;
      }
    }
  }
};

}  // namespace pcutil
