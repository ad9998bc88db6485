// The resource stub: what it prints and answers for each model.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "src/commands/read_resource.h"

namespace vormix {
namespace {

// Feeds a table of models and ids to read_resource and compares the reply and the whole printed
// text, so a stray or missing line also fails.
TEST(ReadResource, LogsTheRequestAndAnswersForTheTwoModels) {
  const struct {
    std::string model, id;
    bool ok;
    std::string type_line;
  } cases[] = {
      {"shortcut", "1", true, "Resource type: Shortcut\n"},
      {"alias", "als_xyz", true, "Resource type: Alias\n"},
      {"Alias", "1", false, ""},
      {"SHORTCUT", "1", false, ""},
      {"", "1", false, ""},
      {"shortcut ", "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    std::ostringstream out;
    platform::bridge::Reply answer = read_resource(c.model, c.id, out);
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.value, c.ok ? "✅ Resource read successfully!" : "Invalid model");
    // The model and id are printed even when the model is refused. Only an exact match adds a type
    // line: "Alias" and "shortcut " add none.
    EXPECT_EQ(out.str(),
              "--- Reading resource ---\nModel: " + c.model + "\nID: " + c.id + "\n" + c.type_line);
  }
}

}  // namespace
}  // namespace vormix
