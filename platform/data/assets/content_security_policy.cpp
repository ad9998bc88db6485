/*
 * Keeps directives in the order they were first named and joins them into one header value.
 * Building from lists goes through directive(), which finds or creates an entry, so a repeated
 * name gathers its sources in one directive.
 */
#include "platform/data/assets/content_security_policy.h"

#include <sstream>

namespace platform {

ContentSecurityPolicy ContentSecurityPolicy::from_source_lists(
    const std::vector<std::pair<std::string, std::string>>& directives) {
  ContentSecurityPolicy policy;
  for (const auto& [name, list] : directives) {
    auto& directive = policy.directive(name);
    std::istringstream words(list);
    // Splitting on runs of whitespace means a blank list leaves a directive without sources.
    for (std::string source; words >> source;) directive.sources.push_back(source);
  }
  return policy;
}

const CspDirective* ContentSecurityPolicy::find(std::string_view name) const {
  for (const auto& directive : directives_) {
    if (directive.name == name) return &directive;
  }
  return nullptr;
}

CspDirective& ContentSecurityPolicy::directive(std::string_view name) {
  for (auto& directive : directives_) {
    if (directive.name == name) return directive;
  }
  return directives_.emplace_back(CspDirective{std::string(name), {}});
}

std::string ContentSecurityPolicy::to_header() const {
  std::string out;
  for (const auto& directive : directives_) {
    // The separator goes only between directives: "default-src 'none'; img-src 'self' data:".
    if (!out.empty()) out += "; ";
    out += directive.name;
    for (const auto& source : directive.sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

}  // namespace platform
