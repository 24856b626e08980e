// The Analysis tab's study controls: "Guideline:" with its custom limit, and "Details..." for
// the selected treatment's observed-against-expected table.

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/shell/dialogs.h"
#include "app/shell/tovarin_app.h"
#include "app/tabs/details_window.h"
#include "app/tabs/labelled_control.h"
#include "app/tabs/result_table.h"

namespace tovarin {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QWidget* TovarinApp::_build_guideline_row() {
    auto* frame = new QFrame(tab_analyze);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    guideline_combo = new QComboBox(frame);
    guideline_combo->setObjectName("guideline_combo");
    for (const ControlGuideline& g : guidelines())
        guideline_combo->addItem(g.kind == Guideline::Custom ? QString("Custom limit")
                                                             : q(guideline_label(g)));
    guideline_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    guideline_combo->setToolTip(
        "Each treatment's control group judged by the guideline; under the WHO rule the verdict "
        "decides Abbott's correction");
    guideline_limit = new QLineEdit(frame);
    guideline_limit->setObjectName("guideline_limit");
    guideline_limit->setText("10");
    guideline_limit->setMaximumWidth(70);
    guideline_limit->setToolTip("The highest valid control mortality, in %");
    guideline_limit->setEnabled(false);
    connect(guideline_combo, &QComboBox::currentIndexChanged, this, [this](int i) {
        guideline_limit->setEnabled(i >= 0 && static_cast<std::size_t>(i) < guidelines().size() &&
                                    guidelines()[static_cast<std::size_t>(i)].kind ==
                                        Guideline::Custom);
    });
    auto* details = new QPushButton("Details...", frame);
    details->setObjectName("details_button");
    details->setToolTip(
        "The selected treatment's dose groups observed against expected, with Pearson residuals");
    connect(details, &QPushButton::clicked, this, [this] { show_details(); });
    add_labelled(row, 4, "Guideline:", guideline_combo);
    add_labelled(row, 16, "Limit (%):", guideline_limit);
    row->addSpacing(16);
    row->addWidget(details);
    row->addStretch(1);
    return frame;
}

std::optional<ControlGuideline> TovarinApp::guideline_choice() const {
    if (!guideline_combo) return ControlGuideline{};
    const int i = guideline_combo->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= guidelines().size()) return ControlGuideline{};
    const ControlGuideline g = guidelines()[static_cast<std::size_t>(i)];
    if (g.kind != Guideline::Custom) return g;
    return guideline_from_name("custom:" + guideline_limit->text().trimmed().toStdString());
}

StudyFields TovarinApp::study_var() const { return study_of(study_edits); }

void TovarinApp::show_details() {
    if (results.empty()) {
        dialogs().warning("Run the analysis first.");
        return;
    }
    // the treatment of the selected row, else the first
    std::string label = results.begin()->first;
    if (tox_tree && tox_tree->currentIndex().isValid()) {
        const int held = tox_tree->held_row(tox_tree->currentIndex().row());
        if (held >= 0 && static_cast<std::size_t>(held) < tox_df.rows() && !tox_df.columns.empty())
            label = cell_text(tox_df.columns[0].cell(static_cast<std::size_t>(held)));
    }
    const auto it = results.find(label);
    if (it == results.end()) {
        dialogs().info(q("No details: treatment '" + label + "' has no fitted line."));
        return;
    }
    // a lethal time's groups are read at times, not doses
    const std::string x_heading =
        time_run && time_run->analysis == TimeAnalysis::Lt ? time_run->time_axis_title() : "";
    open_details_window(this, label, it->second, session.method, session.study, x_heading);
}

}  // namespace tovarin
