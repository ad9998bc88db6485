#include "platform/data/plist/plist.h"

#include "platform/core/small_file.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

struct XmlDocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

bool named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const xmlNode* first_element(const xmlNode* node) {
  for (const xmlNode* n = node; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) return n;
  return nullptr;
}

std::string text_of(const xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

void ignore_xml_message(void*, const char*, ...) {}

// libxml2 reports some errors (bad encodings among them) through its
// generic handler, which prints on stderr; a bad file is not news there.
class QuietXmlErrors {
 public:
  QuietXmlErrors() : old_handler_(xmlGenericError), old_context_(xmlGenericErrorContext) {
    xmlSetGenericErrorFunc(nullptr, ignore_xml_message);
  }
  ~QuietXmlErrors() { xmlSetGenericErrorFunc(old_context_, old_handler_); }
  QuietXmlErrors(const QuietXmlErrors&) = delete;
  QuietXmlErrors& operator=(const QuietXmlErrors&) = delete;

 private:
  xmlGenericErrorFunc old_handler_;
  void* old_context_;
};

// The root dictionary's keys of an XML property list, in file order.
std::optional<std::vector<std::string>> xml_root_keys(std::string_view bytes) {
  static const bool initialised = (xmlInitParser(), true);
  (void)initialised;
  QuietXmlErrors quiet;
  // No network, no external entities, no messages on stderr; libxml2's
  // default depth limit guards against deeply nested input.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, XmlDocDeleter> doc(
      xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
  if (!doc) return std::nullopt;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root && named(root, "plist")) root = first_element(root->children);
  std::vector<std::string> keys;
  if (!root || !named(root, "dict")) return keys;
  for (const xmlNode* n = root->children; n; n = n->next)
    if (named(n, "key")) keys.push_back(text_of(n));
  return keys;
}

// How often `key` occurs among the parsed root dictionary's keys. Only the
// values are iterated and their keys compared in place: libplist asserts
// when asked to copy out a key that holds a NUL byte.
std::size_t parsed_key_count(plist_t root, const std::string& key) {
  std::size_t count = 0;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(root, &it);
  if (!it) return 0;
  for (;;) {
    plist_t value = nullptr;
    plist_dict_next_item(root, it, nullptr, &value);
    if (!value) break;
    plist_t key_node = plist_dict_item_get_key(value);
    if (key_node && plist_key_val_compare(key_node, key.c_str()) == 0) ++count;
  }
  std::free(it);
  return count;
}

}  // namespace

void PropertyList::Deleter::operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }

std::optional<PropertyList> PropertyList::parse(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kMaxPlistBytes) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return std::nullopt;
  PropertyList list;
  list.root_.reset(root);
  if (!list.root_is_dictionary()) return list;
  // The binary reader keeps every key it finds, equal ones included; for
  // XML the keys are taken from the document itself.
  if (!plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
    list.xml_root_keys_ = xml_root_keys(bytes);
    if (!list.xml_root_keys_) return std::nullopt;  // not well-formed XML
  }
  return list;
}

std::optional<PropertyList> PropertyList::load(const std::filesystem::path& file) {
  auto bytes = read_small_file(file, kMaxPlistBytes);
  if (!bytes) return std::nullopt;
  return parse(*bytes);
}

bool PropertyList::root_is_dictionary() const {
  return root_ && plist_get_node_type(static_cast<plist_t>(root_.get())) == PLIST_DICT;
}

std::size_t PropertyList::key_count(std::string_view key) const {
  if (!root_is_dictionary()) return 0;
  if (xml_root_keys_) return static_cast<std::size_t>(std::count(xml_root_keys_->begin(), xml_root_keys_->end(), key));
  return parsed_key_count(static_cast<plist_t>(root_.get()), std::string(key));
}

std::optional<std::string> PropertyList::unique_string(std::string_view key) const {
  if (!root_is_dictionary() || key_count(key) != 1) return std::nullopt;
  const std::string name(key);
  plist_t value = plist_dict_get_item(static_cast<plist_t>(root_.get()), name.c_str());
  if (!value || plist_get_node_type(value) != PLIST_STRING) return std::nullopt;
  uint64_t length = 0;
  const char* text = plist_get_string_ptr(value, &length);
  if (!text) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(length));
}

std::optional<Plist> parse_plist(std::string_view bytes) {
  auto list = PropertyList::parse(bytes);
  if (!list || !list->root_is_dictionary()) return std::nullopt;
  auto icon_file = list->unique_string("CFBundleIconFile");
  if (!icon_file) return std::nullopt;
  return Plist{std::move(*icon_file)};
}

std::optional<Plist> read_plist(const std::filesystem::path& file) {
  auto bytes = read_small_file(file, kMaxPlistBytes);
  if (!bytes) return std::nullopt;
  return parse_plist(*bytes);
}

}  // namespace platform
