// The Analysis tab: probit run and summary, model comparison and toxicity ratios.

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <exception>
#include <stdexcept>

#include "app/pack_column.h"
#include "app/table_view_format.h"
#include "app/tovarin_app.h"
#include "engine/number_format.h"

namespace tovarin {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Places `w` in `outer` with space around it, as a packed widget.
void pack(PackColumn* outer, QWidget* w, int left, int top, int right, int bottom,
          bool expand = false) {
    auto* box = new QVBoxLayout;
    box->setContentsMargins(left, top, right, bottom);
    box->setSpacing(0);
    box->addWidget(w);
    outer->add_layout(box, expand);
}

QString what_of(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QString();
    }
}

const QString kAnalysisFailed = QStringLiteral("Analysis failed: ");
const QString kComparisonsFailed = QStringLiteral("Comparisons failed:");
const QString kComparisonsTip = QStringLiteral(
    "Tip: ensure dose, n, dead are numeric and there are \u2265"
    "2 treatments with \u2265"
    "2 distinct doses each.");

}  // namespace

void TovarinApp::_build_analyze_tab() {
    // The summary and ratio tables share the spare height equally.
    auto* col = new PackColumn(tab_analyze);

    // run button and status line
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
    top_row->addStretch(1);
    pack(col, top, 10, 10, 10, 10);

    auto* tox = new HeadingTable({"Treatment", "Observations", "Trials", "Distribution", "LogLik",
                                  "DF", QString::fromUtf8("Slope (\u00b1SE)"), "LC50 (95% CI)",
                                  "LC90 (95% CI)", QString::fromUtf8("Pearson \u03c7\u00b2 (p)"),
                                  QString::fromUtf8("LR \u03c7\u00b2 (p)"), "GOF"},
                                 120, 12, tab_analyze);
    tox->setObjectName("tox_tree");
    tox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tox_tree = tox;
    pack(col, tox, 10, 6, 10, 6, true);

    lbl_interpretation = new QLabel(
        "Interpretation: model is ADEQUATE when Pearson Chi-Square p > 0.05.", tab_analyze);
    lbl_interpretation->setObjectName("lbl_interpretation");
    lbl_interpretation->setStyleSheet("color: #1b5e20;");
    pack(col, lbl_interpretation, 10, 0, 10, 8);

    // model comparison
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
    cmp_row->addSpacing(6);
    cmp_row->addStretch(1);
    pack(col, cmp_box, 10, 6, 10, 6);

    auto* cmp = new HeadingTable({"Test", "df", "ChiSq", "p", "Decision"}, 140, 4, tab_analyze);
    cmp->setObjectName("cmp_tree");
    cmp->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cmp_tree = cmp;
    pack(col, cmp, 10, 6, 10, 6);

    // toxicity ratios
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
    rat_row->addStretch(1);
    pack(col, rat_box, 10, 6, 10, 6);

    auto* rat = new HeadingTable({"LCx", "Reference", "Target", "Ratio", "CI95", "Method", "Note"},
                                 140, 8, tab_analyze);
    rat->setObjectName("rat_tree");
    rat->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    rat_tree = rat;
    pack(col, rat, 10, 0, 10, 10, true);
}

void TovarinApp::run_analysis() {
    if (!df) {
        dialogs().warning("Load data first (Template tab).");
        return;
    }
    try {
        // An engine failure throws here, before anything is stored.
        ProbitRun run = compute_probit_glm(*df);
        results = std::move(run.results);
        tox_df = std::move(run.tox_df);
        df_parsed = std::move(run.df_parsed);
        tcol = run.tcol;

        style_map.clear();
        for (const auto& [label, r] : results) style_map[label] = PlotStyle{};

        tox_tree->clear();
        for (std::size_t row = 0; row < tox_df.rows(); ++row) {
            QStringList values;
            for (const Column& c : tox_df.columns) values << q(cell_text(c.cell(row)));
            add_centred_row(tox_tree, values);
        }

        // The first treatment alone decides the status line; with none the run fails here
        // without a text of its own.
        if (results.empty()) throw std::runtime_error("");
        const TreatmentResult& first = results.begin()->second;
        const QString msg = first.fit_ok
                                ? QString::fromUtf8("\u2705 Model adequately fitted (p > 0.05)")
                                : QString::fromUtf8("\u26a0\ufe0f Lack of fit (p \u2264 0.05)");
        lbl_status->setText("Status: analysis completed. " + msg);

        QStringList labels;
        for (const auto& [label, r] : results) labels << q(label);
        if (treat_combo) {
            treat_combo->clear();
            treat_combo->addItem("All");
            treat_combo->addItems(labels);
            treat_combo->setCurrentIndex(0);
        }
        if (ref_combo) {
            ref_combo->clear();
            ref_combo->addItems(labels);
            ref_combo->setCurrentIndex(0);
        }

        cmp_tree->clear();
        rat_tree->clear();
        combo.reset();
        ratios_df.reset();
    } catch (...) {
        dialogs().error(kAnalysisFailed + what_of(std::current_exception()));
    }
}

void TovarinApp::compute_comparisons() {
    if (results.empty() || !tcol || !tcol->has_value() || results.size() < 2) {
        dialogs().info(
            QString::fromUtf8("Comparisons need \u2265"
                              "2 treatments."));
        return;
    }
    try {
        CombinedFit fit = fit_combined_models(*df_parsed, *tcol, g_adjust_check->isChecked());
        if (!fit.tests) throw std::runtime_error("the combined fit carries no tests");
        const QStringList par =
            comparison_row_texts("Parallelism (equal slopes)", fit.tests->parallelism);
        const QStringList eq =
            comparison_row_texts("Equality (coincident curves)", fit.tests->equality);
        // Only a complete result replaces what is held and shown.
        combo = std::move(fit);
        cmp_tree->clear();
        add_centred_row(cmp_tree, par);
        add_centred_row(cmp_tree, eq);
    } catch (...) {
        dialogs().error(kComparisonsFailed + "\n" + what_of(std::current_exception()) + "\n\n" +
                        kComparisonsTip);
    }
}

void TovarinApp::compute_ratios() {
    if (results.empty() || !tcol || !tcol->has_value() || results.size() < 2) {
        dialogs().info(
            QString::fromUtf8("Ratios need \u2265"
                              "2 treatments."));
        return;
    }
    if (!combo) compute_comparisons();
    if (!combo) return;  // the comparison has shown its error
    try {
        const std::vector<double> lcx = parse_lcx_list(lcx_entry->text().toStdString());
        if (ref_combo->currentText().isEmpty()) {
            const QString first = q(results.begin()->first);
            int i = ref_combo->findText(first);
            if (i < 0) {
                ref_combo->addItem(first);
                i = ref_combo->count() - 1;
            }
            ref_combo->setCurrentIndex(i);
        }
        const std::string ref = ref_combo->currentText().toStdString();
        RatioTable table = ratios_table(*tcol, &*combo, lcx, ref);
        QList<QStringList> rows;
        for (const RatioRow& r : table) rows << ratio_row_texts(r);
        if (rows.isEmpty()) rows << ratio_placeholder_texts();

        ratios_df = std::move(table);
        rat_tree->clear();
        for (const QStringList& r : rows) add_centred_row(rat_tree, r);
    } catch (...) {
        dialogs().error("Ratios failed: " + what_of(std::current_exception()));
    }
}

}  // namespace tovarin
