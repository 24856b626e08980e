// The Analysis tab: probit run and summary, model comparison and toxicity ratios.

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

#include "app/shell/exception_text.h"
#include "app/shell/handler_progress.h"
#include "app/shell/tovarin_app.h"
#include "app/shell/window_tips.h"
#include "app/tabs/elided_label.h"
#include "app/tabs/labelled_control.h"
#include "app/tabs/pack_column.h"
#include "app/tabs/result_table.h"
#include "engine/glm/engine_error.h"
#include "engine/joint/pair_ratios.h"
#include "engine/probit/control_validity.h"
#include "engine/probit/number_format.h"
#include "engine/session/result_texts.h"
#include "platform/run_time.h"

namespace tovarin {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QStringList texts(const TextRow& row) {
    QStringList out;
    for (const std::string& s : row) out << q(s);
    return out;
}

// Places `w` in `outer` with space around it, as a packed widget.
void pack(PackColumn* outer, QWidget* w, int left, int top, int right, int bottom,
          bool expand = false) {
    auto* box = new QVBoxLayout;
    box->setContentsMargins(left, top, right, bottom);
    box->setSpacing(0);
    box->addWidget(w);
    outer->add_layout(box, expand);
}

// A read-only selector of the given texts, the first chosen.
QComboBox* selector(const QStringList& items, const char* name, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(false);
    c->addItems(items);
    c->setCurrentIndex(0);
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
}

}  // namespace

void TovarinApp::_build_analyze_tab() {
    // The summary and ratio tables share the spare height equally.
    auto* col = new PackColumn(tab_analyze);
    pack(col, _build_run_row(), 10, 10, 10, 10);
    pack(col, _build_method_row(), 10, 0, 10, 0);
    pack(col, _build_bootstrap_row(), 10, 4, 10, 0);  // shown under bootstrap limits
    pack(col, _build_failure_row(), 10, 4, 10, 0);
    pack(col, _build_guideline_row(), 10, 4, 10, 0);
    pack(col, _build_time_row(), 10, 4, 10, 0);
    lbl_run_source = new ElidedLabel(tab_analyze);  // the held run's file, rows and time
    lbl_run_source->setObjectName("lbl_run_source");
    pack(col, lbl_run_source, 10, 6, 10, 0);
    lbl_run_source->hide();
    _build_summary(col);
    pack(col, _build_comparison_box(), 10, 6, 10, 6);
    std::vector<ResultColumn> cmp_columns;
    for (const std::string& heading : comparison_headers()) {
        const int c = static_cast<int>(cmp_columns.size());
        cmp_columns.push_back({q(heading), [this, c](int r) {
                                   return r < cmp_texts.size() ? cmp_texts[r].value(c) : QString();
                               }});
    }
    auto* cmp = new ResultTable(std::move(cmp_columns), 140, 4, tab_analyze);
    cmp->setObjectName("cmp_tree");
    cmp->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cmp_tree = cmp;
    pack(col, cmp, 10, 6, 10, 6);
    lbl_left_out = new QLabel(tab_analyze);
    lbl_left_out->setObjectName("lbl_left_out");
    pack(col, lbl_left_out, 10, 0, 10, 4);
    lbl_left_out->hide();

    pack(col, _build_ratio_box(), 10, 6, 10, 6);
    auto* rat = new ResultTable(ratio_columns(), 140, 8, tab_analyze);
    rat->setObjectName("rat_tree");
    rat->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    rat_tree = rat;
    pack(col, rat, 10, 0, 10, 10, true);
}

QWidget* TovarinApp::_build_run_row() {
    auto* top = new QFrame(tab_analyze);
    auto* top_row = new QHBoxLayout(top);
    top_row->setContentsMargins(0, 0, 0, 0);
    top_row->setSpacing(0);
    auto* run_btn = new QPushButton("Run Probit Analysis", top);
    connect(run_btn, &QPushButton::clicked, this, [this] { run_analysis(); });
    lbl_status = new QLabel("Status: idle", top);
    top_row->addSpacing(4);
    top_row->addWidget(run_btn);
    top_row->addSpacing(4 + 10);
    top_row->addWidget(lbl_status);
    top_row->addSpacing(10);
    lbl_cancelled = new QLabel(top);
    lbl_cancelled->setObjectName("lbl_cancelled");
    lbl_cancelled->hide();
    top_row->addWidget(lbl_cancelled);
    top_row->addStretch(1);
    return top;
}

// The method of the next run.
QWidget* TovarinApp::_build_method_row() {
    auto* method_row_frame = new QFrame(tab_analyze);
    auto* method_row = new QHBoxLayout(method_row_frame);
    method_row->setContentsMargins(0, 0, 0, 0);
    method_row->setSpacing(0);
    QStringList links, limits;
    for (const Link& l : Link::all()) links << q(l.label());
    for (LimitsMethod m : limits_methods()) limits << q(limits_label(m));
    link_combo = selector(links, "link_combo", method_row_frame);
    limits_combo = selector(limits, "limits_combo", method_row_frame);
    QStringList naturals;
    for (NaturalMortality m : natural_mortality_methods())
        naturals << q(natural_mortality_label(m));
    natural_combo = selector(naturals, "natural_combo", method_row_frame);
    QStringList gof_rules;
    for (GofDf d : gof_df_rules()) gof_rules << q(gof_df_label(d));
    gof_combo = selector(gof_rules, "gof_combo", method_row_frame);
    // fiducial limits always test on rows - parameters: the selector has no say then
    connect(limits_combo, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        const bool fiducial =
            limits_from_name(text.toStdString()) == std::optional(LimitsMethod::Fiducial);
        gof_combo->setEnabled(!fiducial);
        if (fiducial)
            gof_combo->setToolTip(
                q(std::string("Fiducial limits use ") + gof_df_label(GofDf::Rows) + "."));
        else
            show_choice_tip(gof_combo);
    });
    add_labelled(method_row, 4, "Link:", link_combo);
    add_labelled(method_row, 16, "Limits:", limits_combo);
    add_labelled(method_row, 16, "Natural mortality:", natural_combo);
    add_labelled(method_row, 16, "Goodness-of-fit df:", gof_combo);
    method_row->addStretch(1);
    return method_row_frame;
}

// What a treatment that cannot be fitted does to the run: a row of its own, so the window
// keeps its width.
QWidget* TovarinApp::_build_failure_row() {
    auto* frame = new QFrame(tab_analyze);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QStringList choices;
    for (OnFailure f : on_failure_choices()) choices << q(on_failure_label(f));
    on_failure_combo = selector(choices, "on_failure_combo", frame);
    add_labelled(row, 4, "When a treatment cannot be fitted:", on_failure_combo);
    // how each LC50 is estimated, and the Spearman–Kärber trim
    QStringList methods;
    for (EstimationMethod m : estimation_methods()) methods << q(estimation_label(m));
    estimation_combo = selector(methods, "estimation_combo", frame);
    trim_entry = new QLineEdit(frame);
    trim_entry->setObjectName("trim_entry");
    trim_entry->setPlaceholderText("automatic");
    trim_entry->setMaximumWidth(90);
    trim_entry->setToolTip(
        "The Spearman\u2013K\u00e4rber trim of each tail, 0 to 45 %; empty: "
        "the smallest that the data allow");
    trim_entry->setEnabled(false);
    connect(estimation_combo, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        trim_entry->setEnabled(estimation_from_name(text.toStdString()) !=
                               std::optional(EstimationMethod::Ml));
    });
    add_labelled(row, 16, "Method:", estimation_combo);
    add_labelled(row, 16, "Trim (%):", trim_entry);
    // the level of every interval: 95 % (z = 1.96) first, or any level typed in
    QStringList levels;
    for (double level : confidence_levels()) levels << q(percent_text(level) + " %");
    confidence_combo = selector(levels, "confidence_combo", frame);
    confidence_combo->setEditable(true);
    add_labelled(row, 16, "Confidence:", confidence_combo);
    lc_levels_entry = new QLineEdit(frame);
    lc_levels_entry->setObjectName("lc_levels_entry");
    lc_levels_entry->setPlaceholderText("99.9, 99.99");
    lc_levels_entry->setToolTip("Levels in percent added after the 35 of the LC tables");
    add_labelled(row, 16, "Extra LC levels:", lc_levels_entry);
    row->addStretch(1);
    return frame;
}

// The summary's columns: the held run's table of results, why a treatment's limits are missing
// or weak on its lethal-concentration cells, a treatment left uncorrected on its label, why a
// treatment was not fitted on its GOF cell.
std::vector<ResultColumn> TovarinApp::summary_columns() {
    const QStringList headings = {"Treatment",
                                  "Observations",
                                  "Trials",
                                  "Distribution",
                                  "LogLik",
                                  "DF",
                                  QString::fromUtf8("Slope (\u00b1SE)"),
                                  "LC50 (95% CI)",
                                  "LC90 (95% CI)",
                                  QString::fromUtf8("Pearson \u03c7\u00b2 (p)"),
                                  QString::fromUtf8("LR \u03c7\u00b2 (p)"),
                                  "GOF"};
    const auto cell = [this](int r, int c) -> std::string {
        const auto col = static_cast<std::size_t>(c);
        const auto row = static_cast<std::size_t>(r);
        if (col >= tox_df.columns.size() || row >= tox_df.rows()) return {};
        return cell_text(tox_df.columns[col].cell(row));
    };
    const auto tip = [this, cell](int r, int c) -> QString {
        const std::string label = cell(r, 0);
        if (const auto res = results.find(label); res != results.end()) {
            if (c == 7 || c == 8) return q(res->second.limits_note);
            // under "Automatic", the method and why on the label, after any control note
            if (c == 0) {
                const std::string& note = res->second.control_note;
                const std::string& why = res->second.method_reason.text();
                QString tip = q(note.empty() ? why : why.empty() ? note : note + "\n" + why);
                // under a guideline, the verdict on the treatment's controls
                if (session.method.guideline.kind != Guideline::None) {
                    const std::string verdict =
                        "Control validity: " +
                        control_verdict(session.method.guideline, res->second.controls.get()).text;
                    tip = tip.isEmpty() ? q(verdict) : tip + "\n" + q(verdict);
                }
                return tip;
            }
        } else if (const auto f = session.failures.find(label); f != session.failures.end()) {
            if (!f->second.estimate) return c == 11 ? q(f->second.reason) : QString();
            // a line-free estimate: its method and why on the label, what it does not give on
            // the cells that read NA
            if (c == 0) return q(f->second.method_reason);
            if (c >= 4 && c != 7)
                return f->second.estimate->binomial
                           ? QString("not given by the binomial method")
                           : QString::fromUtf8("not given by Spearman\u2013K\u00e4rber");
        }
        return {};
    };
    std::vector<ResultColumn> columns;
    for (int c = 0; c < headings.size(); ++c)
        columns.push_back({headings[c], [cell, c](int r) { return q(cell(r, c)); },
                           [tip, c](int r) { return tip(r, c); }});
    // the LC headings name the level of the held run's limits ("LC50 (99% CI)")
    for (int c : {7, 8})
        columns[static_cast<std::size_t>(c)].live_heading = [this, c, fixed = headings[c]] {
            const auto col = static_cast<std::size_t>(c);
            return col < tox_df.columns.size() ? q(cell_text(tox_df.columns[col].name)) : fixed;
        };
    return columns;
}

// The ratio table's columns: the held ratios, or the placeholder row when there are none; the
// limits' reason on the interval, the uncorrected side on the ratio, both on the note.
std::vector<ResultColumn> TovarinApp::ratio_columns() {
    const auto held = [this](int r) -> const RatioRow* {
        if (!ratios_df || r < 0 || static_cast<std::size_t>(r) >= ratios_df->size()) return nullptr;
        return &(*ratios_df)[static_cast<std::size_t>(r)];
    };
    const auto tip = [held](int r, int c) -> std::string {
        const RatioRow* row = held(r);
        if (!row) return {};
        if (c == 4) return row->limits_note;
        if (c == 3) return row->control_note;
        if (c == 6)
            return row->limits_note.empty() || row->control_note.empty()
                       ? row->limits_note + row->control_note
                       : row->limits_note + "; " + row->control_note;
        return {};
    };
    std::vector<ResultColumn> columns;
    const std::vector<std::string>& headings = ratio_headers();
    for (std::size_t c = 0; c < headings.size(); ++c)
        columns.push_back({q(headings[c]),
                           [this, held, c](int r) {
                               if (const RatioRow* row = held(r)) return q(ratio_cell(*row, c));
                               if (r == 0 && ratios_df && ratios_df->empty())
                                   return q(ratio_placeholder_row()[c]);
                               return QString();
                           },
                           [tip, c](int r) { return q(tip(r, static_cast<int>(c))); }});
    // the interval's heading names the held run's level ("CI95", "CI99")
    columns[4].live_heading = [this] { return q("CI" + percent_text(session.method.confidence)); };
    return columns;
}

// Rows the ratio table shows: the held ratios, or the placeholder row for an empty table.
int TovarinApp::ratio_rows_shown() const {
    if (!ratios_df) return 0;
    return ratios_df->empty() ? 1 : static_cast<int>(ratios_df->size());
}

// The summary table, the controls line under it and the interpretation.
void TovarinApp::_build_summary(PackColumn* col) {
    auto* tox = new ResultTable(summary_columns(), 120, 12, tab_analyze);
    tox->setObjectName("tox_tree");
    tox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tox_tree = tox;
    pack(col, tox, 10, 6, 10, 6, true);

    lbl_controls = new ElidedLabel(tab_analyze);  // never wider than the window
    lbl_controls->setObjectName("lbl_controls");
    pack(col, lbl_controls, 10, 0, 10, 4);
    lbl_controls->hide();

    lbl_interpretation = new QLabel(
        "Interpretation: model is ADEQUATE when Pearson Chi-Square p > 0.05.", tab_analyze);
    lbl_interpretation->setObjectName("lbl_interpretation");
    lbl_interpretation->setStyleSheet("color: #1b5e20;");
    pack(col, lbl_interpretation, 10, 0, 10, 8);
}

QWidget* TovarinApp::_build_comparison_box() {
    auto* cmp_box = new QGroupBox("Model Comparison", tab_analyze);
    auto* cmp_row = new QHBoxLayout(cmp_box);
    cmp_row->setSpacing(0);
    g_adjust_check = new QCheckBox("Adjust by heterogeneity (g)", cmp_box);
    g_adjust_check->setChecked(true);
    auto* cmp_btn = new QPushButton("Compute Comparisons", cmp_box);
    connect(cmp_btn, &QPushButton::clicked, this, [this] { compute_comparisons(); });
    cmp_row->addSpacing(6);
    cmp_row->addWidget(g_adjust_check);
    cmp_row->addSpacing(6 + 6);
    cmp_row->addWidget(cmp_btn);
    auto* models_btn = new QPushButton(QString::fromUtf8("Models\u2026"), cmp_box);
    models_btn->setObjectName("models_btn");
    connect(models_btn, &QPushButton::clicked, this, [this] { show_models(); });
    cmp_row->addSpacing(6);
    cmp_row->addWidget(models_btn);
    cmp_row->addSpacing(6);
    cmp_row->addStretch(1);
    return cmp_box;
}

QWidget* TovarinApp::_build_ratio_box() {
    auto* rat_box =
        new QGroupBox(QString::fromUtf8("Toxicity Ratios (Robertson\u2013Preisler)"), tab_analyze);
    auto* rat_row = new QHBoxLayout(rat_box);
    rat_row->setSpacing(0);
    auto* lcx_label = new QLabel("LCx:", rat_box);
    lcx_entry = new QLineEdit("50, 90", rat_box);
    lcx_entry->setObjectName("lcx_entry");
    lcx_entry->setFixedWidth(lcx_entry->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 16 +
                             12);
    auto* ref_label = new QLabel("Reference:", rat_box);
    ref_combo = new QComboBox(rat_box);
    ref_combo->setObjectName("ref_combo");
    ref_combo->setEditable(false);
    ref_combo->setMinimumContentsLength(20);
    ref_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* rat_btn = new QPushButton("Compute Ratios", rat_box);
    connect(rat_btn, &QPushButton::clicked, this, [this] { compute_ratios(); });
    connect(lcx_entry, &QLineEdit::returnPressed, this, [this] { compute_ratios(); });
    lbl_lcx_note = new ElidedLabel(rat_box);  // never wider than the window
    lbl_lcx_note->setObjectName("lbl_lcx_note");
    lbl_lcx_note->hide();
    rat_row->addSpacing(8);
    rat_row->addWidget(lcx_label);
    rat_row->addSpacing(4 + 4);
    rat_row->addWidget(lcx_entry);
    rat_row->addSpacing(4 + 12);
    rat_row->addWidget(ref_label);
    rat_row->addSpacing(4 + 4);
    rat_row->addWidget(ref_combo);
    rat_row->addSpacing(4 + 10);
    rat_row->addWidget(rat_btn);
    rat_row->addSpacing(10);
    rat_row->addWidget(lbl_lcx_note, 1);
    rat_row->addStretch(1);
    return rat_box;
}

std::optional<std::optional<double>> TovarinApp::trim_percent() const {
    if (!trim_entry) return std::optional<double>();
    const QString text = trim_entry->text().trimmed();
    if (text.isEmpty()) return std::optional<double>();
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !(v >= 0 && v <= 100 * MAX_TRIM)) return std::nullopt;
    return std::optional<double>(v / 100.0);
}

MethodChoices TovarinApp::method_choices() const {
    MethodChoices m;
    if (link_combo)
        if (auto l = Link::from_name(link_combo->currentText().toStdString())) m.link = *l;
    if (limits_combo)
        if (auto l = limits_from_name(limits_combo->currentText().toStdString())) m.limits = *l;
    if (natural_combo)
        if (auto n = natural_mortality_from_name(natural_combo->currentText().toStdString()))
            m.natural = *n;
    if (gof_combo)
        if (auto d = gof_df_from_name(gof_combo->currentText().toStdString())) m.gof_df = *d;
    if (on_failure_combo)
        if (auto f = on_failure_from_name(on_failure_combo->currentText().toStdString()))
            m.on_failure = *f;
    if (estimation_combo)
        if (auto e = estimation_from_name(estimation_combo->currentText().toStdString()))
            m.estimation = *e;
    if (const auto g = guideline_choice()) m.guideline = *g;
    if (m.estimation != EstimationMethod::Ml && trim_entry)
        m.trim = trim_percent().value_or(std::nullopt);
    if (confidence_combo) {
        const std::string text = confidence_combo->currentText().toStdString();
        const auto level = confidence_from_text(text);
        if (!level)
            throw std::runtime_error("Confidence not readable (\"" + text +
                                     "\"): a level between 0 and 100, such as 90, 95 or 99");
        m.confidence = *level;
    }
    if (lc_levels_entry) m.lc_levels = lc_levels_from_text(lc_levels_entry->text().toStdString());
    if (m.limits == LimitsMethod::Bootstrap) set_bootstrap_choices(m);
    return m;
}

Provenance TovarinApp::held_provenance() {
    if (time_run)
        return time_course_provenance(*time_run, run_input_name, run_input_digest.text(), run_time);
    return session.provenance(run_input_name, run_input_digest.text(), run_time);
}

// Shows the held run: its summary, status, controls and the selectors it fills; throws when
// the run left no treatment (`no_treatment` says why).
void TovarinApp::show_held_run(const std::optional<std::string>& no_treatment) {
    run_time = run_time_text();
    run_input_path = input_path;
    run_input_name = input_name;
    run_input_digest = input_digest;
    run_load_serial = load_serial;
    show_sources();

    style_map.clear();
    for (const auto& [label, r] : results) style_map[label] = PlotStyle{};
    for (const auto& [label, f] : session.failures) style_map[label] = PlotStyle{};

    tox_tree->show_rows(static_cast<int>(tox_df.rows()));

    // The status line calls the model adequate only when every treatment fits; with none
    // the run fails here, saying why no treatment was left.
    if (no_treatment) throw std::runtime_error(*no_treatment);
    const bool all_fit = std::all_of(results.begin(), results.end(),
                                     [](const auto& entry) { return entry.second.fit_ok; });
    const QString msg = all_fit ? QString::fromUtf8("\u2705 Model adequately fitted (p > 0.05)")
                                : QString::fromUtf8("\u26a0\ufe0f Lack of fit (p \u2264 0.05)");
    const std::size_t failed_count = failure_count(session.failures);
    const std::string failed =
        failures_status_line(results.size() + session.failures.size() - failed_count, failed_count);
    lbl_status->setText("Status: analysis completed. " + msg +
                        (failed.empty() ? QString() : "   " + q(failed)));
    const std::string controls = controls_status_line(results, true);
    lbl_controls->setText(q(controls));
    lbl_controls->setToolTip(q(controls));
    lbl_controls->setVisible(!controls.empty());

    // the references: the fitted treatments and the Spearman–Kärber ones, in label order
    QStringList labels;
    for (const auto& [label, style] : style_map) {
        const auto f = session.failures.find(label);
        if (results.count(label) ||
            (f != session.failures.end() && f->second.estimate && !f->second.estimate->binomial))
            labels << q(label);
    }
    if (treat_combo) {
        // the plot draws the observed points of the treatments not fitted too
        QStringList plotted;
        for (const auto& [label, style] : style_map) plotted << q(label);
        treat_combo->clear();
        treat_combo->addItem("All");
        treat_combo->addItems(plotted);
        treat_combo->setCurrentIndex(0);
    }
    if (ref_combo) {
        ref_combo->clear();
        ref_combo->addItems(labels);
        if (labels.size() > 1) ref_combo->addItem(ALL_PAIRS);  // every pair, last
        ref_combo->setCurrentIndex(0);
    }

    cmp_tree->clear();
    rat_tree->clear();
    lbl_left_out->hide();
    lbl_lcx_note->hide();
    // the lethal-concentration (lethal-time) columns as the run heads them
    for (int c : {7, 8})
        if (static_cast<std::size_t>(c) < tox_df.columns.size())
            tox_tree->set_heading(c,
                                  q(cell_text(tox_df.columns[static_cast<std::size_t>(c)].name)));
    show_time_note();
    show_held_seed();
}

void TovarinApp::run_analysis() {
    if (!df) {
        dialogs().warning("Load data first (Template tab).");
        return;
    }
    if (trim_entry && trim_entry->isEnabled() && !trim_percent()) {
        dialogs().warning("Trim: a percentage from 0 to 45, or nothing for the automatic trim.");
        return;
    }
    if (const auto problem = bootstrap_entry_problem()) {
        dialogs().warning(*problem);
        return;
    }
    lbl_cancelled->hide();
    if (time_column_choice()) {
        run_time_course_analysis();
        return;
    }
    if (!guideline_choice()) {
        dialogs().warning("Guideline limit: a control mortality in % from 0 to below 100.");
        return;
    }
    // the study's facts go with the run: its unit heads the LC columns; a run that stores
    // nothing leaves the held run's
    const StudyFields held_study = session.study;
    session.study = study_var();
    bool stored = false;
    try {
        HandlerProgress progress(this, "Fitting treatments…", HandlerProgress::Cancel::Yes);
        // An engine failure or Cancel throws here, before anything is stored.
        const std::optional<std::string> no_treatment =
            session.run_analysis(*df, method_choices(), progress.callback());
        stored = true;
        progress.settle();
        time_run.reset();
        // past a second the dialog stands over the filling of the tables too
        progress.report(results.size(), results.size());
        show_held_run(no_treatment);
    } catch (const RunCancelled&) {
        if (!stored) session.study = held_study;
        show_cancelled("Analysis");
    } catch (const std::exception& e) {
        if (!stored) session.study = held_study;
        dialogs().error(
            QString::fromUtf8(ANALYSIS_FAILED) +
            q(analysis_failure_text(e, input_path, df->rows(), AnalysisOutOfMemory::kUnknown)));
    } catch (...) {
        if (!stored) session.study = held_study;
        dialogs().error(QString::fromUtf8(ANALYSIS_FAILED) + what_of(std::current_exception()));
    }
}

void TovarinApp::show_cancelled(const QString& what) {
    lbl_cancelled->setText(what + " cancelled; nothing was changed.");
    lbl_cancelled->show();
}

void TovarinApp::compute_comparisons() {
    if (time_run) return compute_time_comparisons();
    if (auto guard = session.comparison_guard()) {
        dialogs().info(q(*guard));
        return;
    }
    try {
        const BusyCursor busy;
        // Only a complete result replaces what is held and shown.
        const CombinedFit& fit = session.compute_comparisons(g_adjust_check->isChecked());
        cmp_texts.clear();
        for (const TextRow& row : comparison_rows(*fit.tests)) cmp_texts << texts(row);
        cmp_tree->show_rows(static_cast<int>(cmp_texts.size()));
        const std::string left_out = left_out_note(session.failures);
        lbl_left_out->setText(q(left_out));
        lbl_left_out->setVisible(!left_out.empty());
    } catch (...) {
        dialogs().error(
            q(comparisons_failure_text(what_of(std::current_exception()).toStdString())));
    }
}

void TovarinApp::compute_ratios() {
    if (time_run) return compute_time_ratios();
    if (auto guard = session.ratio_guard()) {
        dialogs().info(q(*guard));
        return;
    }
    // Spearman–Kärber estimates without two fitted treatments: ratios without joint models
    const bool line_free = session.line_free_ratios_only();
    if (!combo && !line_free) compute_comparisons();
    if (!combo && !line_free) return;  // the comparison has shown its error
    try {
        if (ref_combo->currentText().isEmpty()) {
            const QString first = q(session.default_reference());
            int i = ref_combo->findText(first);
            if (i < 0) {
                ref_combo->addItem(first);
                i = ref_combo->count() - 1;
            }
            ref_combo->setCurrentIndex(i);
        }
        lbl_cancelled->hide();
        HandlerProgress progress(this, "Computing ratios…", HandlerProgress::Cancel::Yes);
        session.compute_ratios(lcx_entry->text().toStdString(),
                               ref_combo->currentText().toStdString(), progress.callback());
        progress.settle();
        progress.report(1, 1);
        const std::string note = lcx_fallback_note(lcx_entry->text().toStdString());
        lbl_lcx_note->setText(q(note));
        lbl_lcx_note->setToolTip(q(note));
        lbl_lcx_note->setVisible(!note.empty());
        rat_tree->show_rows(ratio_rows_shown());
    } catch (const RunCancelled&) {
        show_cancelled("Ratios");
    } catch (...) {
        dialogs().error(QString::fromUtf8(RATIOS_FAILED) + what_of(std::current_exception()));
    }
}

}  // namespace tovarin
