// The Analysis tab's time course: the "Time column:" and "Analyse:" selectors, a run at every
// reading (LC) or at every dose (LT), and the comparisons and ratios between the treatments of
// each. The groups' results are held in the session as one run's, so the summary, the plot and
// the exports show them; the strata stay with `time_run` for the comparisons and the report.

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <exception>

#include "app/shell/busy_cursor.h"
#include "app/shell/exception_text.h"
#include "app/shell/handler_progress.h"
#include "app/shell/tovarin_app.h"
#include "app/tabs/labelled_control.h"
#include "app/tabs/result_table.h"
#include "engine/glm/engine_error.h"
#include "engine/joint/pair_ratios.h"
#include "engine/session/result_texts.h"

namespace tovarin {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* NO_TIME = "none";
constexpr const char* INTERPRETATION =
    "Interpretation: model is ADEQUATE when Pearson Chi-Square p > 0.05.";

}  // namespace

QWidget* TovarinApp::_build_time_row() {
    auto* frame = new QFrame(tab_analyze);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    time_combo = new QComboBox(frame);
    time_combo->setObjectName("time_combo");
    time_combo->setEditable(false);
    time_combo->addItem(NO_TIME);
    time_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    time_combo->setToolTip(
        "The column of reading times (cumulative mortality at each reading): \"none\" analyses "
        "the table as one reading; a column named time, hours, h, days or d is chosen when a "
        "table is loaded.");
    analyse_combo = new QComboBox(frame);
    analyse_combo->setObjectName("analyse_combo");
    analyse_combo->setEditable(false);
    for (TimeAnalysis a : {TimeAnalysis::Lc, TimeAnalysis::Lt})
        analyse_combo->addItem(q(time_analysis_label(a)));
    analyse_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    analyse_combo->setEnabled(false);
    analyse_combo->setToolTip(QString::fromUtf8(
        "LC: each treatment \u00d7 reading a group, an LC table at every reading. "
        "LT: each treatment \u00d7 dose a group, the lethal times on log10(time); "
        "their limits assume independent groups at each time."));
    // "Analyse:" chooses only when there are readings
    connect(time_combo, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { analyse_combo->setEnabled(text != NO_TIME); });
    add_labelled(row, 4, "Time column:", time_combo);
    add_labelled(row, 16, "Analyse:", analyse_combo);
    row->addStretch(1);
    return frame;
}

void TovarinApp::refresh_time_columns() {
    if (!time_combo) return;
    time_combo->clear();
    time_combo->addItem(NO_TIME);
    if (!df) return;
    for (const Column& c : df->columns)
        if (const auto name = c.name_text()) time_combo->addItem(q(*name));
    // a column named for a time is chosen, as the command line takes it
    if (const auto found = find_time_column(*df)) time_combo->setCurrentText(q(found->name));
    if (analyse_combo) analyse_combo->setCurrentIndex(0);
}

std::optional<TimeColumn> TovarinApp::time_column_choice() const {
    if (!time_combo || !df || time_combo->currentText() == NO_TIME) return std::nullopt;
    const std::string name = time_combo->currentText().toStdString();
    for (const Column& c : df->columns)
        if (c.name_text() == name) return TimeColumn{name, time_unit_of_header(name).value_or("")};
    return std::nullopt;
}

void TovarinApp::run_time_course_analysis() {
    try {
        const TimeColumn column = *time_column_choice();
        const TimeAnalysis analysis =
            time_analysis_from_name(analyse_combo->currentText().toStdString())
                .value_or(TimeAnalysis::Lc);
        TimeCourseRun run;
        {
            HandlerProgress progress(this, QString::fromUtf8("Fitting treatments\u2026"),
                                     HandlerProgress::Cancel::Yes);
            // An engine failure or Cancel throws here, before anything is stored.
            run = run_time_course(*df, column, analysis, method_choices(), study_var(),
                                  progress.callback());
        }
        // every group's result held as one run's: the summary, the plot and the table file
        AnalysisSession merged;
        const AnalysisSession& first = run.strata.front().session;
        merged.method = first.method;
        merged.tcol = first.tcol;
        merged.df_parsed = first.df_parsed;
        merged.row_counts = run.row_counts;
        merged.tox_df = run.tox_df;
        // the held study for the details and the plot's dose axis (a lethal time's strata
        // hold no concentration unit)
        merged.study = first.study;
        for (const TimeStratum& s : run.strata) {
            merged.results.insert(s.session.results.begin(), s.session.results.end());
            merged.failures.insert(s.session.failures.begin(), s.session.failures.end());
            merged.control_rows.insert(merged.control_rows.end(), s.session.control_rows.begin(),
                                       s.session.control_rows.end());
        }
        session = std::move(merged);
        time_run = std::move(run);
        show_held_run(std::nullopt);
        // the reference is a treatment, taken at every reading
        if (ref_combo) {
            QStringList treatments;
            for (const TimeStratum& s : time_run->strata)
                for (const auto& [group, treatment] : s.treatment_of)
                    if (!treatments.contains(q(treatment))) treatments << q(treatment);
            std::sort(treatments.begin(), treatments.end(), [](const QString& a, const QString& b) {
                return a.toStdString() < b.toStdString();
            });
            ref_combo->clear();
            ref_combo->addItems(treatments);
            if (treatments.size() > 1) ref_combo->addItem(ALL_PAIRS);
            ref_combo->setCurrentIndex(0);
        }
    } catch (const RunCancelled&) {
        show_cancelled("Analysis");
    } catch (const std::exception& e) {
        dialogs().error(
            QString::fromUtf8(ANALYSIS_FAILED) +
            q(analysis_failure_text(e, input_path, df->rows(), AnalysisOutOfMemory::kUnknown)));
    } catch (...) {
        dialogs().error(QString::fromUtf8(ANALYSIS_FAILED) + what_of(std::current_exception()));
    }
}

void TovarinApp::show_time_note() {
    // the toxicity curve needs readings
    const bool readings = time_run && time_run->analysis == TimeAnalysis::Lc;
    if (xaxis_combo) xaxis_combo->setEnabled(readings);
    if (xaxis_box) xaxis_box->setVisible(readings);
    if (!lbl_interpretation) return;
    const bool lt = time_run && time_run->analysis == TimeAnalysis::Lt;
    lbl_interpretation->setText(lt ? QString(INTERPRETATION) + "   Note: " + LT_LIMITS_NOTE
                                   : QString(INTERPRETATION));
}

void TovarinApp::compute_time_comparisons() {
    // every reading's (dose's) tests, or none when one fails
    std::vector<std::optional<CombinedFit>> done;
    QList<QStringList> rows;
    std::string left_out;
    try {
        const BusyCursor busy;
        for (TimeStratum& s : time_run->strata) {
            if (s.session.comparison_guard()) continue;  // one treatment there
            const CombinedFit& fit = s.session.compute_comparisons(g_adjust_check->isChecked());
            for (const TextRow& row : comparison_rows(*fit.tests)) {
                QStringList texts;
                for (const std::string& t : row) texts << q(t);
                texts[0] = q(s.label) + ": " + texts[0];
                rows << texts;
            }
            const std::string note = left_out_note(s.session.failures);
            if (!note.empty()) left_out += (left_out.empty() ? "" : "  ") + s.label + ": " + note;
        }
    } catch (...) {
        dialogs().error(
            q(comparisons_failure_text(what_of(std::current_exception()).toStdString())));
        return;
    }
    if (rows.empty()) {
        dialogs().info(q(COMPARISONS_GUARD));
        return;
    }
    // the held comparison of the window: the first reading's (the guards read it)
    combo = time_run->strata.front().session.combo;
    for (const TimeStratum& s : time_run->strata)
        if (!combo && s.session.combo) combo = s.session.combo;
    cmp_texts = rows;
    cmp_tree->show_rows(static_cast<int>(cmp_texts.size()));
    lbl_left_out->setText(q(left_out));
    lbl_left_out->setVisible(!left_out.empty());
}

void TovarinApp::compute_time_ratios() {
    const auto any = [this](auto test) {
        return std::any_of(time_run->strata.begin(), time_run->strata.end(), test);
    };
    const auto compared = [](const TimeStratum& s) { return s.session.combo.has_value(); };
    const auto has_lines = [](const TimeStratum& s) { return !s.session.comparison_guard(); };
    // Spearman–Kärber estimates without two fitted treatments: ratios without joint models
    const auto line_free = [](const TimeStratum& s) { return s.session.line_free_ratios_only(); };
    const auto ready = [&](const TimeStratum& s) { return compared(s) || line_free(s); };
    if (!any(compared) && (any(has_lines) || !any(line_free))) compute_time_comparisons();
    if (!any(ready)) return;  // the comparison has said why
    const std::string treatment = ref_combo->currentText().toStdString();
    const bool lt = time_run->analysis == TimeAnalysis::Lt;
    std::vector<std::string> labels;
    for (const TimeStratum& s : time_run->strata)
        for (const auto& entry : s.treatment_of) labels.push_back(entry.first);
    try {
        RatioTable all;
        const BusyCursor busy;
        for (TimeStratum& s : time_run->strata) {
            if (!ready(s)) continue;
            const std::string ref = treatment.empty() || is_all_pairs(treatment)
                                        ? treatment
                                        : group_label(treatment, s.label);
            const RatioTable& t = s.session.compute_ratios(lcx_entry->text().toStdString(), ref);
            all.insert(all.end(), t.begin(), t.end());
        }
        if (lt)
            for (RatioRow& r : all) {
                r.note = lethal_time_text(r.note, labels);
                r.limits_note = lethal_time_text(r.limits_note, labels);
            }
        ratios_df = std::move(all);
        const std::string note = lcx_fallback_note(lcx_entry->text().toStdString());
        lbl_lcx_note->setText(q(lt ? lethal_time_text(note) : note));
        lbl_lcx_note->setToolTip(lbl_lcx_note->text());
        lbl_lcx_note->setVisible(!note.empty());
        rat_tree->show_rows(ratio_rows_shown());
    } catch (...) {
        dialogs().error(QString::fromUtf8(RATIOS_FAILED) + what_of(std::current_exception()));
    }
}

}  // namespace tovarin
