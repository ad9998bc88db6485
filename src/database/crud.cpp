/*
 * Answers a resource request with a fixed text in a CommandAnswer once the model name is
 * recognised; no SQL is run, and the id reaches only the log.
 */
#include "src/database/crud.h"

namespace vormix::database {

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
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "";
}

CommandAnswer read_resource(const std::string& model, const std::string& id, std::ostream& out) {
  out << ("--- Reading resource ---\nModel: " + model + "\nID: " + id + "\n") << std::flush;
  const std::optional<Resourceable> kind = resourceable_from_model(model);
  // Tested before the dereference below, which needs a kind to be present.
  if (!kind) return CommandAnswer::rejection("Invalid model");
  out << (std::string("Resource type: ") + to_string(*kind) + "\n") << std::flush;
  return CommandAnswer::result("✅ Resource read successfully!");
}

}  // namespace vormix::database
