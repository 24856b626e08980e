// libFuzzer target: the PDF report with hostile labels. The input is cut at newlines into up to
// 12 labels (any bytes: malformed UTF-8, controls, every script, right-to-left marks); each
// becomes a treatment, a ratio's reference and target (every third also a limits' note), and
// runs of both weights set left and right. The report is written or fails with a WriteError;
// the fonts are those of the system.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/read_error.h"
#include "report/pdf/pdf_writer.h"
#include "tests/report/report_samples.h"

using namespace tovarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> labels;
    for (std::size_t at = 0; at <= input.size() && labels.size() < 12;) {
        const std::size_t end = std::min(input.find('\n', at), input.size());
        labels.push_back(input.substr(at, end - at));
        at = end + 1;
    }
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("tovarin-fuzz-report-" + std::to_string(getpid()) + ".pdf"))
                                        .string();

    std::map<std::string, TreatmentResult> results;
    RatioTable ratios;
    ReportPage page;
    double y = 27;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        results[labels[i]] = samples::treatment(labels[i]);
        ratios.push_back({50, labels[i], labels[(i + 1) % labels.size()], 1.5, 1.25, 1.75,
                          METHOD_FIELLER, NOTE_FIELLER, i % 3 ? "" : labels[i]});
        for (const char* font : {"Helvetica", "Helvetica-Bold"}) {
            TextRun run;
            run.font = font;
            run.size = 9;
            run.x = 10;
            run.y = y;
            run.align = i % 2 ? Align::Right : Align::Left;
            run.text = labels[i];
            page.runs.push_back(run);
            y -= 0.5;
        }
    }
    const CombinedFit combo = samples::combo_with_tests();
    try {
        export_report(results, &combo, &ratios, path);
        write_report_pdf({page}, path);
    } catch (const WriteError&) {
    }
    return 0;
}
