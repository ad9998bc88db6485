// A grant's scope: entries that only the service it admits to interprets
// (URL patterns for the HTTP bridge, program entries for the shell bridge).
// Each entry is made once, when the grants are, as an object of the type its
// service reads; a call carries shared references to them and never text to
// parse again.
#pragma once

#include <memory>
#include <vector>

namespace platform::bridge {

// The base of every kind of scope entry.
class ScopeEntry {
 public:
  virtual ~ScopeEntry() = default;
};

using ScopeEntryRef = std::shared_ptr<const ScopeEntry>;

struct Scope {
  std::vector<ScopeEntryRef> allow;
  std::vector<ScopeEntryRef> deny;
  bool empty() const { return allow.empty() && deny.empty(); }
};

// The allow and deny entries of `scope` as the kind `Entry`. False when an
// entry is of another kind (made for some other service); the lists are
// then incomplete and must not be used.
template <class Entry>
bool typed_entries(const Scope& scope, std::vector<std::shared_ptr<const Entry>>& allow,
                   std::vector<std::shared_ptr<const Entry>>& deny) {
  auto cast = [](const std::vector<ScopeEntryRef>& from, std::vector<std::shared_ptr<const Entry>>& to) {
    to.clear();
    to.reserve(from.size());
    for (const ScopeEntryRef& entry : from) {
      auto typed = std::dynamic_pointer_cast<const Entry>(entry);
      if (!typed) return false;
      to.push_back(std::move(typed));
    }
    return true;
  };
  return cast(scope.allow, allow) && cast(scope.deny, deny);
}

}  // namespace platform::bridge
