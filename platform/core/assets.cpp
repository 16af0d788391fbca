/*
 * Looks documents up by exact path in a linear search and decompresses them afresh on each call.
 */
#include "platform/core/assets.h"

#include <brotli/decode.h>

namespace platform {

std::optional<std::string> AssetTable::get(std::string_view path) const {
    for (const auto& entry : assets) {
        if (entry.path != path) continue;
        BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        std::string out;
        const auto* next_in = reinterpret_cast<const uint8_t*>(entry.compressed.data());
        size_t available_in = entry.compressed.size();
        BrotliDecoderResult result;
        // Output is collected in 64 KiB pieces: a document of 150,000 bytes takes three rounds,
        // 65,536 twice and then 18,928.
        do {
            uint8_t buffer[65536];
            uint8_t* next_out = buffer;
            size_t available_out = sizeof buffer;
            result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
            out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
        } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
        BrotliDecoderDestroyInstance(state);
        // Truncated input ends the loop asking for more input, which is not success, so the
        // partial text is dropped.
        if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

std::vector<std::string_view> AssetTable::csp_hashes(std::string_view) const { return global_script_hashes; }

}  // namespace platform
