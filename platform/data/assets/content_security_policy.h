#pragma once
// A content-security policy: an ordered map from directive name to its list
// of sources, written into a header as "name src src; name src".
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

class ContentSecurityPolicy {
 public:
  ContentSecurityPolicy() = default;

  // Builds a policy from (name, "src src src") pairs, splitting each source
  // list on blanks.
  static ContentSecurityPolicy from_source_lists(
      const std::vector<std::pair<std::string, std::string>>& directives);

  const std::vector<CspDirective>& directives() const { return directives_; }
  const CspDirective* find(std::string_view name) const;
  // The named directive, appended empty when the policy lacks it.
  CspDirective& directive(std::string_view name);

  // Each directive's name, a blank and its sources separated by blanks; the
  // directives separated by "; ".
  std::string to_header() const;

 private:
  std::vector<CspDirective> directives_;
};

}  // namespace platform
