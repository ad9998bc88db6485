// read_resource: the resource stub. It logs which record a page asked for
// and answers a fixed text; it opens no database.
#pragma once

#include <iostream>
#include <optional>
#include <string>

#include "platform/bridge/reply.h"

namespace vormix {

// The kinds of record that read_resource accepts, in this order.
enum class Resourceable { Shortcut, Alias };

// "shortcut" -> Shortcut, "alias" -> Alias; anything else (other case, empty) -> none.
std::optional<Resourceable> resourceable_from_model(const std::string& model);
// The value's name: "Shortcut" or "Alias".
const char* to_string(Resourceable kind);

// Prints "--- Reading resource ---", "Model: <model>", "ID: <id>", then
// "Resource type: <kind>" and answers "✅ Resource read successfully!";
// an unknown model is rejected with "Invalid model".
platform::bridge::Reply read_resource(const std::string& model, const std::string& id,
                            std::ostream& out = std::cout);

}  // namespace vormix
