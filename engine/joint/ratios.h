#pragma once
// Toxicity ratios between a reference and every other treatment (Fieller / delta method).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/joint/combined.h"

namespace tovarin {

inline constexpr const char* METHOD_FIELLER = "Fieller (parallel)";
inline constexpr const char* METHOD_DELTA = "Delta (general)";
inline constexpr const char* NOTE_FIELLER =
    "Parallelism accepted (p\u2265"
    "0.05)";
inline constexpr const char* NOTE_DELTA = "Slopes unequal \u2014 ratio depends on LCx";

struct RatioRow {
    std::int64_t lcx = 0;  // percentage, round half to even
    std::string reference;
    std::string target;
    double ratio = 0;  // "Ratio (target/ref)"
    double ci_lo = 0;  // "95% CI" lower
    double ci_hi = 0;  // "95% CI" upper
    std::string method;
    std::string note;
    // why the limits are missing, or mean little; empty when nothing needs saying
    std::string limits_note;
    // a corrected line against an uncorrected one: which side natural mortality left alone
    // (initialised, so that rows written out in braces may leave it off)
    std::string control_note = {};
    // profile limits: a side without a bound is 0 or inf and shown so, not as "NA"
    bool open_sides = false;
};
using RatioTable = std::vector<RatioRow>;

std::vector<double> parse_lcx_list(const std::string& s);
// What to say when an unreadable piece made that reading fall back to 50 and 90:
// `LCx entry not readable ("abc"): LC50 and LC90 used`; empty when every piece reads.
std::string lcx_fallback_note(const std::string& s);

RatioTable ratios_table(const std::optional<std::string>& tcol, const CombinedFit* combo,
                        const std::vector<double>& lcx_list = {0.5, 0.9},
                        const std::optional<std::string>& ref = std::nullopt);

}  // namespace tovarin
