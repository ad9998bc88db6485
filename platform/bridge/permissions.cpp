/*
 * Decides from a fixed list of grants whether a page may make a call. The constructor indexes the
 * grants by service and command, so `check` visits only those naming the called pair and merges
 * the scopes of the ones that also match window and origin.
 */
#include "platform/bridge/permissions.h"

#include <algorithm>

namespace platform::bridge {

PermissionTable::PermissionTable(std::vector<Grant> grants) : grants_(std::move(grants)) {
  for (std::size_t i = 0; i < grants_.size(); ++i) {
    // Positions, unlike pointers, stay right when the table is copied or moved with its vector.
    // Several grants for one pair queue up here in the order given.
    index_[key(grants_[i].service, grants_[i].command)].push_back(i);
  }
}

std::string PermissionTable::key(std::string_view service, std::string_view command) {
  // A NUL cannot hide inside either name and make two keys collide: the key
  // keeps the service's length in front.
  std::string k = std::to_string(service.size());
  // "ab" with "c" gives "2:abc", while "a" with "bc" gives "1:abc".
  k.push_back(':');
  k.append(service);
  k.append(command);
  return k;
}

namespace {

bool covers_origin(OriginClass origin, bool local_content) {
  switch (origin) {
    case OriginClass::kLocalContent:
      return local_content;
  }
  return false;
}

bool lists_window(const Grant& grant, std::string_view label) {
  return std::find(grant.windows.begin(), grant.windows.end(), label) != grant.windows.end();
}

}  // namespace

Decision PermissionTable::check(std::string_view service, std::string_view command,
                                std::string_view window_label, bool local_content) const {
  Decision decision;
  auto found = index_.find(key(service, command));
  if (found == index_.end()) return decision;
  for (std::size_t i : found->second) {
    const Grant& grant = grants_[i];
    // No early exit after a match: each further matching grant adds its allow and deny entries,
    // duplicates included.
    if (!covers_origin(grant.origin, local_content) || !lists_window(grant, window_label)) continue;
    decision.admitted = true;
    decision.scope.allow.insert(decision.scope.allow.end(), grant.scope.allow.begin(),
                                grant.scope.allow.end());
    decision.scope.deny.insert(decision.scope.deny.end(), grant.scope.deny.begin(),
                               grant.scope.deny.end());
  }
  return decision;
}

std::string not_allowed_text(std::string_view service, std::string_view command) {
  std::string text = "Command ";
  text.append(service);
  text.push_back('.');
  text.append(command);
  text.append(" is not allowed");
  return text;
}

}  // namespace platform::bridge
