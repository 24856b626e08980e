#pragma once
// Reading a decimal number from a text cell or entry piece.

#include <optional>
#include <string_view>

namespace tovarin {

// Reads the whole text as a decimal number: surrounding white space, an optional sign,
// digits with an optional decimal point, an optional exponent, or the words inf, infinity
// and nan (any case). Anything else, including an empty text, gives nothing. Independent
// of the process locale; a comma is not a decimal separator here.
std::optional<double> read_decimal(std::string_view text);

}  // namespace tovarin
