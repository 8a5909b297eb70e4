// The two budgets a search spends, kept out of line so that the matcher's
// inlined paths only test them: the backtracking steps of a search and the
// recursive mode's depth. Every node and driver unit calls down to these.
#include "platform/system/stack_limit.h"
#include "utils/regex/detail/basics.h"
#include "utils/regex/detail/matcher.h"
#include "utils/regex/flags.h"

namespace regex {
namespace detail {

void throw_step_budget_exceeded() { throw search_budget_exceeded("regex: search step budget exceeded"); }

void check_recursion_budget(unsigned depth) {
  if (depth > recursion_depth_limit || platform::stack_headroom() < recursion_stack_margin) {
    --t_recursion_depth;
    throw recursion_budget_spent();
  }
}

}  // namespace detail
}  // namespace regex
