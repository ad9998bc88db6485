#pragma once
// The content type of a served body: from its bytes where they show their
// kind (images, fonts, archives, media), otherwise from a path's extension.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

// The type that the leading bytes reveal; nothing for text and for
// anything not recognised.
std::optional<std::string_view> content_type_from_bytes(std::span<const std::uint8_t> head);

// The type of the path's extension (of its last component, compared without
// regard to case); nothing for no or an unknown extension.
std::optional<std::string_view> content_type_from_extension(std::string_view path);

}  // namespace platform
