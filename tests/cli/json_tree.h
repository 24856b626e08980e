#pragma once
// Any JSON tree written through the document writer, so that the tests can hand it the values
// they want and read back what it made of them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cli/json_writer.h"

namespace tovarin::testing {

using Json = nlohmann::ordered_json;

// A real as the writer's real() takes it, for a tree: null for NaN, "inf"/"-inf" for infinities.
inline Json json_real(double v) {
    if (std::isnan(v)) return nullptr;
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return v;
}

inline void write_tree(JsonWriter& w, const Json& j) {
    switch (j.type()) {
        case Json::value_t::object:
            w.begin_object();
            for (auto it = j.begin(); it != j.end(); ++it) {
                w.key(it.key());
                write_tree(w, it.value());
            }
            return w.end_object();
        case Json::value_t::array: {
            const bool one_line = std::none_of(j.begin(), j.end(), [](const Json& item) {
                return item.is_object() || item.is_array();
            });
            w.begin_array(one_line);
            for (const Json& item : j) write_tree(w, item);
            return w.end_array();
        }
        case Json::value_t::number_float:
            return w.real(j.get<double>());
        case Json::value_t::number_integer:
            return w.value(j.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return w.value(j.get<std::uint64_t>());
        case Json::value_t::string:
            return w.value(j.get_ref<const std::string&>());
        case Json::value_t::boolean:
            return w.value(j.get<bool>());
        default:
            return w.null();
    }
}

// Indented text of a tree; arrays of plain values stay on one line.
inline std::string dump_json(const Json& doc) {
    std::ostringstream out;
    {
        JsonWriter w(out);
        write_tree(w, doc);
        w.finish();
    }
    return out.str();
}

}  // namespace tovarin::testing
