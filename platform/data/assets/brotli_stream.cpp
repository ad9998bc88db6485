/*
 * Feeds the whole input to the decoder at once and repeats only to enlarge the output, until the
 * stream ends or fails.
 */
#include "platform/data/assets/brotli_stream.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace platform {

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  // Assets shrink about four times; start there and grow as needed.
  std::vector<std::uint8_t> out(std::max<std::size_t>(stream.size() * 4, 4096));
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::size_t written = 0;
  for (;;) {
    // Room and pointer are worked out anew each round because resize may move the buffer; written
    // marks where to go on.
    std::size_t available_out = out.size() - written;
    std::uint8_t* next_out = out.data() + written;
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    written = static_cast<std::size_t>(next_out - out.data());
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return std::nullopt;  // bytes after the stream's end
      out.resize(written);
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    // A request for more input also lands here, because all of it was given at the start.
    return std::nullopt;  // corrupt, or the input ended inside the stream
  }
}

}  // namespace platform
