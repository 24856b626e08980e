#pragma once
// Streams of a compound document (the container of legacy .xls workbooks), read from bytes
// held in memory. Every sector chain is bounds- and loop-checked.

#include <optional>
#include <string>
#include <string_view>

namespace tovarin {

struct CompoundStream {
    // kDamaged: the bytes are not a readable compound document, or the stream's sectors are
    // not all there.
    enum Status { kFound, kNoStream, kDamaged } status;
    std::string data;
};

// The stream named `name` (ASCII letters in any case) in the root storage of `file`.
CompoundStream find_compound_stream(std::string_view file, std::u16string_view name);

// The content of the stream named `name` in the root storage, or nothing when the bytes
// are not a readable compound document or have no such stream.
std::optional<std::string> compound_file_stream(std::string_view file, std::u16string_view name);

}  // namespace tovarin
