// The typed backtracking stack: typed push/pop of every value type the
// matcher saves, the type check, marks and guards, and block reuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "utils/regex/detail/hetero_stack.h"
#include "utils/regex/detail/matcher.h"

using regex::backref_tag;
using regex::match_stack;
using regex::stack_guard;
using namespace regex::detail;

namespace {

// Iterator and pointer types like those the matcher pushes, so the tests use real entry types.
typedef std::wstring::const_iterator SIT;
typedef const wchar_t *PIT;
// A stack without inline room: every entry lies in a heap block.
typedef regex::hetero_stack<4, true, false, 32, 0> heap_stack;

// Logs its destruction so unwinding order can be checked.
struct tracked {
  // Appended to log when this object is destroyed.
  int id;
  // Null means destruction is not logged, which silences placeholders and copies made by pop.
  std::vector<int> *log;
  tracked(int i, std::vector<int> *l) : id(i), log(l) {}
  tracked(const tracked &) = default;
  tracked &operator=(const tracked &) = default;
  ~tracked() {
    if (log) log->push_back(id);
  }
};

// Its copy constructor throws, so a push fails while copying into the stack.
struct throws_on_copy {
  throws_on_copy() = default;
  throws_on_copy(const throws_on_copy &) { throw std::runtime_error("copy"); }
};

// 40 bytes, too large for a block sized to two small entries, so pushing one forces a block of its
// own.
struct big_value {
  char bytes[40];
};

// True when v's address is a multiple of its type's alignment, which checks entries placed after
// entries of mixed size.
template <class T>
bool aligned(const T &v) {
  return reinterpret_cast<std::uintptr_t>(&v) % alignof(T) == 0;
}

// Pushes one entry of each saved type and pops them in reverse, each with its own type, checking
// that every value survives and the stack ends empty.
TEST(HeteroStack, PushesAndPopsEveryMatcherValueType) {
  const std::wstring subject = L"abcdef";
  const SIT s0 = subject.begin() + 1, s1 = subject.begin() + 4;
  const PIT p0 = subject.c_str() + 2;
  end_of_pattern<SIT> node;
  arena_allocator<char> arena(64, std::allocator<char>());
  {
    match_group<SIT> group(1, arena);
    group.begin_group();
    group.close_group(arena);

    backref_tag<SIT> rec(s0, s1);
    rec.matched = true;
    rec.loop_count = 7;
    rec.loop_mark = s1;
    const match_group<SIT>::old_backref saved(rec);

    match_stack st;
    EXPECT_TRUE(st.empty());
    // The node is pushed as the base pointer type, so it must be popped as that same type.
    st.push(static_cast<const sub_expr_base<SIT> *>(&node));
    st.push(group.alternates().begin());
    st.push(s0);
    st.push(p0);
    st.push(saved);
    st.push(rec);
    st.push(smart_iter<SIT>(s1));
    st.push(std::pair<SIT, unsigned>(s0, 3u));
    st.push(std::pair<PIT, unsigned>(p0, 9u));
    st.push(true);

    EXPECT_TRUE(aligned(st.top<bool>()));
    bool b = false;
    st.pop(b);
    EXPECT_TRUE(b);
    EXPECT_TRUE(aligned(st.top<std::pair<PIT, unsigned>>()));
    std::pair<PIT, unsigned> pp;
    st.pop(pp);
    EXPECT_EQ(pp, std::make_pair(p0, 9u));
    std::pair<SIT, unsigned> sp;
    st.pop(sp);
    EXPECT_TRUE(sp.first == s0 && sp.second == 3u);
    EXPECT_TRUE(aligned(st.top<smart_iter<SIT>>()));
    smart_iter<SIT> si;
    st.pop(si);
    EXPECT_TRUE(si == smart_iter<SIT>(s1));
    EXPECT_TRUE(aligned(st.top<backref_tag<SIT>>()));
    backref_tag<SIT> r2;
    st.pop(r2);
    EXPECT_TRUE(r2.first == s0 && r2.second == s1 && r2.matched && r2.loop_count == 7u);
    EXPECT_TRUE(r2.loop_mark == smart_iter<SIT>(s1));
    match_group<SIT>::old_backref ob;
    st.pop(ob);
    EXPECT_TRUE(ob.first == s0 && ob.second == s1 && ob.matched);
    PIT p;
    st.pop(p);
    EXPECT_EQ(p, p0);
    SIT s;
    st.pop(s);
    EXPECT_TRUE(s == s0);
    EXPECT_TRUE(st.top<match_group<SIT>::alt_iterator>() == group.alternates().begin());
    // alt_iterator is only compared in place through top, then dropped by a pop with no out
    // argument.
    st.pop<match_group<SIT>::alt_iterator>();
    const sub_expr_base<SIT> *n = nullptr;
    st.pop(n);
    EXPECT_EQ(n, &node);
    EXPECT_TRUE(st.empty());
  }
  arena.destroy_arena();
}

TEST(HeteroStack, WrongTypedPopThrowsAndLeavesTheEntry) {
  const std::wstring subject = L"xy";
  match_stack st;
  st.push(subject.begin());
  try {
    bool b;
    st.pop(b);
    FAIL() << "no type_error";
  } catch (const match_stack::type_error &e) {
    const std::string what = e.what();
    // rfind at position 0 tests that the message starts with this prefix; the actual type's name
    // follows, and the message ends with a closing parenthesis.
    EXPECT_EQ(what.rfind("type error in hetero_stack (requested type: bool, actual type: ", 0), 0u) << what;
    EXPECT_EQ(what.back(), ')');
    EXPECT_TRUE(e.requested_type() == typeid(bool));
    EXPECT_TRUE(e.actual_type() == typeid(SIT));
    const match_stack::type_error copy(e);
    EXPECT_STREQ(copy.what(), e.what());
  }
  // top with a wrong type is expected to throw as well, caught here as std::logic_error.
  EXPECT_THROW(st.top<int>(), std::logic_error);
  EXPECT_THROW(st.pop<PIT>(), match_stack::type_error);
  SIT it;
  // After the failed attempts the entry is still there and pops with its right type.
  st.pop(it);
  EXPECT_TRUE(it == subject.begin());
  EXPECT_TRUE(st.empty());
}

TEST(HeteroStack, TopGivesInPlaceAccess) {
  match_stack st;
  st.push(std::pair<PIT, unsigned>(nullptr, 1u));
  // top returns a reference into the stack, so 1 + 4 is stored in place and pop yields 5.
  st.top<std::pair<PIT, unsigned>>().second += 4;
  std::pair<PIT, unsigned> v;
  st.pop(v);
  EXPECT_EQ(v.second, 5u);
}

TEST(HeteroStack, BlocksGrowAndAreReused) {
  heap_stack st;
  EXPECT_EQ(st.heap_block_count(), 0u);
  EXPECT_TRUE(st.in_inline_block());

  // A bool takes one word plus the tag word: two fill the first block.
  const std::size_t small_entry = heap_stack::padded(sizeof(bool)) + sizeof(void *);
  st.push(true);
  EXPECT_EQ(st.heap_block_count(), 1u);
  // The first heap block holds exactly two such entries.
  EXPECT_EQ(st.current_capacity(), 2 * small_entry);
  st.push(false);
  EXPECT_EQ(st.heap_block_count(), 1u);
  st.push(true);
  // The third bool does not fit, so a second block is added.
  EXPECT_EQ(st.heap_block_count(), 2u);

  // Popping the only entry of a block steps back; the block is kept.
  st.pop<bool>();
  EXPECT_EQ(st.current_capacity(), 2 * small_entry);
  st.push(true);
  // The push reuses the kept second block instead of taking a third.
  EXPECT_EQ(st.heap_block_count(), 2u);
  st.pop<bool>();

  // A larger entry gets a block of exactly its size between the two.
  const std::size_t big_entry = heap_stack::padded(sizeof(big_value)) + sizeof(void *);
  st.push(big_value{});
  EXPECT_EQ(st.heap_block_count(), 3u);
  EXPECT_EQ(st.current_capacity(), big_entry);
  st.pop<big_value>();
  st.pop<bool>();
  st.pop<bool>();
  // Each pop steps back through the blocks until the stack returns to its inline start, which this
  // type leaves empty.
  EXPECT_TRUE(st.in_inline_block());
  EXPECT_TRUE(st.empty());
}

TEST(HeteroStack, FirstLargeEntryGetsABlockOfItsSize) {
  heap_stack st;
  st.push(big_value{});
  // With no earlier small block, the first block is sized to this one entry, not to two small
  // ones.
  EXPECT_EQ(st.current_capacity(), heap_stack::padded(sizeof(big_value)) + sizeof(void *));
}

// The engine's stack keeps its first entries inside itself; what does not
// fit goes to heap blocks, and popping or unwinding comes back to the
// inline entries intact.
TEST(HeteroStack, InlineBlockHoldsTheFirstEntries) {
  match_stack st;
  const std::size_t room = st.current_capacity();
  ASSERT_GT(room, 0u);
  const std::size_t entry = match_stack::padded(sizeof(int)) + sizeof(void *);
  // room is the inline capacity in bytes and fit is how many int entries fill it; if fit were 5,
  // the ints 0 to 4 would fill it.
  const int fit = int(room / entry);
  for (int i = 0; i < fit; ++i) st.push(i);
  EXPECT_TRUE(st.in_inline_block());
  EXPECT_EQ(st.heap_block_count(), 0u);
  // full marks the inline block as filled, the point that later pushes and pops must return to.
  const match_stack::stack_type full = st.mark();
  st.push(fit);
  EXPECT_FALSE(st.in_inline_block());
  EXPECT_EQ(st.heap_block_count(), 1u);
  EXPECT_EQ(st.top<int>(), fit);
  st.pop<int>();
  EXPECT_TRUE(st.in_inline_block());
  // Popping the one heap entry returns to the inline block with its last int, fit - 1, intact.
  EXPECT_EQ(st.top<int>(), fit - 1);
  // Unwinding from heap blocks to a mark inside the inline block.
  const match_stack::stack_type half = [&] {
    // Pops half of the inline entries and marks that point; with fit = 5 this pops 4 and 3 and
    // leaves 2 on top.
    for (int i = 0; i < fit / 2; ++i) st.pop<int>();
    return st.mark();
  }();
  for (int i = 0; i < fit / 2; ++i) st.push(i);
  // Pushing back the same number of entries reaches the same position, so the marks compare equal.
  EXPECT_TRUE(st.mark() == full);
  for (int i = 0; i < 3 * fit; ++i) st.push(i);
  // The 3 * fit extra ints spill into heap blocks; unwinding drops them together with the refilled
  // inline entries above half.
  st.unwind(half);
  EXPECT_TRUE(st.in_inline_block());
  EXPECT_TRUE(st.mark() == half);
  // fit - fit / 2 - 1 is the last int left below half, which is 2 when fit is 5.
  EXPECT_EQ(st.top<int>(), fit - fit / 2 - 1);
}

TEST(HeteroStack, UnwindToMarkDestroysInReverseAcrossBlocks) {
  std::vector<int> log;
  heap_stack st;
  st.push(tracked(1, &log));
  st.push(tracked(2, &log));
  // Pushing copies each temporary, and the temporaries log 1 and 2 as they die.
  log.clear();  // temporaries
  const heap_stack::stack_type m = st.mark();
  for (int i = 3; i <= 8; ++i) {
    st.push(tracked(i, &log));
    st.push(big_value{});  // forces blocks of their own in between
  }
  log.clear();
  st.unwind(m);
  // Only the entries above m are destroyed, newest first, across the blocks the big values opened.
  EXPECT_EQ(log, (std::vector<int>{8, 7, 6, 5, 4, 3}));
  EXPECT_TRUE(st.mark() == m);
  log.clear();
  tracked t(0, nullptr);
  st.pop(t);
  EXPECT_EQ(t.id, 2);
  st.pop(t);
  EXPECT_EQ(t.id, 1);
  // pop copies each entry into t, log pointer included; clearing t.log keeps t's own destruction
  // out of log.
  t.log = nullptr;
  EXPECT_TRUE(st.empty());
}

TEST(HeteroStack, GuardUnwindsOnException) {
  std::vector<int> log;
  match_stack st;
  st.push(true);
  const match_stack::stack_type m = st.mark();
  try {
    // Leaving scope through the exception, g unwinds st to where it stood when g was made,
    // destroying 2 and then 1.
    stack_guard g(st);
    st.push(tracked(1, &log));
    st.push(tracked(2, &log));
    log.clear();
    throw std::runtime_error("leave");
  } catch (const std::runtime_error &) {
  }
  EXPECT_EQ(log, (std::vector<int>{2, 1}));
  EXPECT_TRUE(st.mark() == m);
  // The entry below the guard's mark survives.
  EXPECT_TRUE(st.top<bool>());
}

TEST(HeteroStack, ThrowingCopyLeavesTheStackAsBefore) {
  match_stack st;
  st.push(true);
  const match_stack::stack_type m = st.mark();
  EXPECT_THROW(st.push(throws_on_copy()), std::runtime_error);
  // The failed copy leaves no partial entry: the mark is unchanged and the bool is still on top.
  EXPECT_TRUE(st.mark() == m);
  EXPECT_TRUE(st.top<bool>());
}

TEST(HeteroStack, DestructorDestroysRemainingValues) {
  std::vector<int> log;
  {
    match_stack st;
    for (int i = 0; i < 5; ++i) st.push(tracked(i, &log));
    log.clear();
  }
  // Entries still on the stack are destroyed newest first when it goes out of scope.
  EXPECT_EQ(log, (std::vector<int>{4, 3, 2, 1, 0}));
}

// Entries without destructors are dropped at once, those with one are
// destroyed, whatever was popped before.
TEST(HeteroStack, UnwindDestroysOnlyWhatNeedsIt) {
  std::vector<int> log;
  match_stack st;
  const match_stack::stack_type bottom = st.mark();
  st.push(tracked(1, &log));
  tracked t(0, nullptr);
  // tracked 1 is popped before any mark is taken, so no later unwind may destroy it again.
  st.pop(t);
  const match_stack::stack_type m = st.mark();
  for (int i = 0; i < 100; ++i) st.push(i);
  st.unwind(m);
  EXPECT_TRUE(st.mark() == m);
  st.push(tracked(2, &log));
  st.push(7);
  log.clear();
  st.unwind(bottom);
  // Only tracked 2 logs; the int 7 and the earlier ints have no destructor to run.
  EXPECT_EQ(log, (std::vector<int>{2}));
  EXPECT_TRUE(st.empty());
  t.log = nullptr;
}

// A destroyed stack leaves its block to the next stack of its block size on
// the thread, which then takes no new one.
TEST(HeteroStack, NextStackTakesTheBlockOfTheLast) {
  const void *first = nullptr;
  {
    // 4096 is the block size, and this stack is destroyed at the closing brace, leaving its block
    // behind.
    heap_stack st(4096);
    st.push(1);
    first = &st.top<int>();
  }
  heap_stack again(4096);
  again.push(2);
  // The next stack of the same block size receives that block, so its first entry lands at the
  // same address.
  EXPECT_EQ(&again.top<int>(), first);
  EXPECT_EQ(again.heap_block_count(), 1u);
  heap_stack other(64);
  other.push(3);
  // A stack with block size 64 does not take the 4096-byte block.
  EXPECT_NE(&other.top<int>(), first);
}

}  // namespace
