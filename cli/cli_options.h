#pragma once
// Command line of tovarin-cli.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/session/method_choices.h"
#include "engine/session/study_fields.h"
#include "engine/session/time_course.h"

namespace tovarin {

// A command line that cannot be run; what() says why (the usage text follows it).
class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& msg) : std::runtime_error(msg) {}
};

struct AnalyzeOptions {
    std::string file;
    bool json = false;
    bool compare = false;
    bool adjust_g = true;  // the desktop program's check box starts ticked
    std::optional<std::string> lcx;
    std::optional<std::string> ref;
    std::optional<std::string> table;
    std::optional<std::string> report;
    bool report_plot = false;         // --report-plot: the dose-mortality figure in the report
    bool numeric_sheets = false;      // --table-sheets numeric: the workbook's sheets of numbers
    MethodChoices method;             // --link, --limits, --natural, --gof-df, --confidence,
                                      // --lc-levels
    std::optional<std::string> time;  // --time COLUMN (else a column named for a time)
    std::optional<TimeAnalysis> analyse;  // --analyse lc|lt (lc when a time column is held)
    StudyFields study;  // --study KEY=VALUE, over those of --study-file and a Study sheet
    std::optional<std::string> study_file;
    bool report_observed = false;  // --observed
    bool models = false;           // --models: the table of models ranked by AIC
};

enum class Command { Help, Version, Analyze };

struct CliCommand {
    Command command = Command::Help;
    AnalyzeOptions analyze;
};

// Parses the arguments after the program name. Throws UsageError.
CliCommand parse_command_line(const std::vector<std::string>& args);

const char* usage_text();

}  // namespace tovarin
