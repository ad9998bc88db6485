/*
 * Checks the model name against the known kinds, logs the request and answers with a fixed text.
 * The id is echoed to the stream but never looked up.
 */
#include "src/commands/read_resource.h"

namespace vormix {

std::optional<Resourceable> resourceable_from_model(const std::string& model) {
  if (model == "shortcut") return Resourceable::Shortcut;
  if (model == "alias") return Resourceable::Alias;
  return std::nullopt;
}

const char* to_string(Resourceable kind) {
  switch (kind) {
    case Resourceable::Shortcut: return "Shortcut";
    case Resourceable::Alias: return "Alias";
  }
  return "";
}

platform::bridge::Reply read_resource(const std::string& model, const std::string& id, std::ostream& out) {
  out << ("--- Reading resource ---\nModel: " + model + "\nID: " + id + "\n") << std::flush;
  const std::optional<Resourceable> kind = resourceable_from_model(model);
  // The request is already printed by now, so a refused model such as "Alias", with a capital,
  // still leaves its model and id in the log, without a type line.
  if (!kind) return platform::bridge::Reply::reject("Invalid model");
  out << (std::string("Resource type: ") + to_string(*kind) + "\n") << std::flush;
  return platform::bridge::Reply::resolve("✅ Resource read successfully!");
}

}  // namespace vormix
