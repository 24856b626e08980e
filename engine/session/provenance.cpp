#include "engine/session/provenance.h"

#include <algorithm>
#include <cmath>

namespace tovarin {

namespace {

const char* const kNotANumber = "dose, n or dead missing or not a number";
const char* const kNNotPositive = "n not above 0";
const char* const kDeadOutOfRange = "dead below 0 or above n";
const char* const kDoseZero = "dose 0 (control group, not fitted)";
const char* const kDoseNegative = "dose below 0";

std::string joined(const std::vector<std::string>& pieces) {
    std::string line;
    for (const auto& piece : pieces) line += (line.empty() ? "" : "; ") + piece;
    return line;
}

std::string rows_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); }

}  // namespace

std::size_t RowCounts::dropped_total() const {
    std::size_t total = 0;
    for (const auto& d : dropped) total += d.rows;
    return total;
}

RowCounts count_rows(const std::vector<double>& dose, const std::vector<double>& n,
                     const std::vector<double>& dead) {
    std::size_t tally[5] = {};
    for (std::size_t r = 0; r < dose.size(); ++r) {
        if (std::isnan(dose[r]) || std::isnan(n[r]) || std::isnan(dead[r]))
            ++tally[0];
        else if (!(n[r] > 0))
            ++tally[1];
        else if (dead[r] < 0 || dead[r] > n[r])
            ++tally[2];
        else if (dose[r] == 0)
            ++tally[3];
        else if (dose[r] < 0)
            ++tally[4];
    }
    RowCounts out;
    out.read = dose.size();
    const char* const reasons[5] = {kNotANumber, kNNotPositive, kDeadOutOfRange, kDoseZero,
                                    kDoseNegative};
    for (int k = 0; k < 5; ++k)
        if (tally[k] > 0) out.dropped.push_back({reasons[k], tally[k]});
    return out;
}

RowCounts with_control_rows_used(RowCounts counts, std::size_t used) {
    for (auto it = counts.dropped.begin(); it != counts.dropped.end(); ++it) {
        if (it->reason != kDoseZero) continue;
        it->rows -= std::min(used, it->rows);
        if (it->rows == 0) counts.dropped.erase(it);
        break;
    }
    return counts;
}

std::vector<std::string> provenance_pieces(const Provenance& p) {
    return {
        p.file, "SHA-256 " + p.sha256,
        rows_text(p.rows.read) + " read, " + std::to_string(p.rows.dropped_total()) + " dropped",
        "Tovarin " + p.version, p.run_time};
}

std::string provenance_line(const Provenance& p) { return joined(provenance_pieces(p)); }

std::vector<std::string> provenance_choices_pieces(const Provenance& p) {
    std::vector<std::string> pieces;
    for (const auto& c : p.choices) pieces.push_back(c.name + ": " + c.value);
    return pieces;
}

std::string provenance_choices_line(const Provenance& p) {
    return joined(provenance_choices_pieces(p));
}

std::vector<std::pair<std::string, std::string>> provenance_rows(const Provenance& p) {
    std::vector<std::pair<std::string, std::string>> rows = study_rows(p.study);
    rows.emplace_back("File", p.file);
    rows.emplace_back("SHA-256", p.sha256);
    rows.emplace_back("Rows read", std::to_string(p.rows.read));
    if (p.rows.dropped.empty()) rows.emplace_back("Rows dropped", "none");
    for (const auto& d : p.rows.dropped)
        rows.emplace_back("Rows dropped: " + d.reason, std::to_string(d.rows));
    rows.emplace_back("Version", "Tovarin " + p.version);
    rows.emplace_back("Run time", p.run_time);
    for (const auto& c : p.choices) rows.emplace_back(c.name, c.value);
    return rows;
}

}  // namespace tovarin
