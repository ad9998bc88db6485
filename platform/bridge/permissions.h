// Page permissions: which commands of which service a page may call, from
// which windows, from pages of which origin, and with which scope. The
// application supplies the grants as data; this engine only looks them up.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/bridge/scope.h"

namespace platform::bridge {

// The pages a grant covers by origin.
enum class OriginClass {
  kLocalContent,  // only the app's own content, served at the app content origin
};

struct Grant {
  std::string service;
  std::string command;
  std::vector<std::string> windows;  // window labels, compared exactly
  OriginClass origin = OriginClass::kLocalContent;
  Scope scope;
};

struct Decision {
  bool admitted = false;
  Scope scope;  // the scopes of every grant that admits the call, together
};

class PermissionTable {
 public:
  PermissionTable() = default;
  explicit PermissionTable(std::vector<Grant> grants);

  // Admits the call when a grant for (service, command) lists the window
  // and covers the page's origin. Names are compared exactly.
  Decision check(std::string_view service, std::string_view command,
                 std::string_view window_label, bool local_content) const;

  const std::vector<Grant>& grants() const { return grants_; }
  // Distinct (service, command) pairs that some grant names.
  std::size_t command_count() const { return index_.size(); }

 private:
  static std::string key(std::string_view service, std::string_view command);

  std::vector<Grant> grants_;
  std::unordered_map<std::string, std::vector<std::size_t>> index_;
};

// The refusal text a page's call gets when no grant admits it.
std::string not_allowed_text(std::string_view service, std::string_view command);

}  // namespace platform::bridge
