#pragma once
// Read failures worded like the CSV reader's: a sentence that starts with a capital, unless
// it starts with a path, which is shown as written.

#include <string>

#include "platform/read_error.h"

namespace tovarin {

template <class F>
auto with_sentence_errors(F&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const ReadError& e) {
        std::string text = e.what();
        const std::string first_word = text.substr(0, text.find(' '));
        const bool path = first_word.find_first_of("/\\.") != std::string::npos;
        if (!path && !text.empty() && text[0] >= 'a' && text[0] <= 'z')
            text[0] = static_cast<char>(text[0] - 'a' + 'A');
        throw ReadError(text);
    }
}

}  // namespace tovarin
