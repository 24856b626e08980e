#include "app/tabs/details_window.h"

#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/shell/window_fit.h"
#include "engine/probit/control_validity.h"
#include "engine/probit/number_format.h"
#include "engine/session/observed_expected.h"
#include "engine/session/study_columns.h"

namespace tovarin {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QWidget* open_details_window(QWidget* owner, const std::string& label, const TreatmentResult& r,
                             const MethodChoices& m, const StudyFields& study,
                             const std::string& x_heading) {
    auto* win = new QWidget(owner, Qt::Window);
    win->setAttribute(Qt::WA_DeleteOnClose);
    win->setObjectName(QStringLiteral("details_window"));
    win->setWindowTitle(QStringLiteral("Details: ") + q(label));
    auto* lay = new QVBoxLayout(win);
    lay->setContentsMargins(10, 10, 10, 10);
    const auto add_line = [&](const std::string& text, const char* name) {
        auto* l = new QLabel(q(text), win);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lay->addWidget(l);
    };
    add_line("Treatment: " + label, "details_treatment");
    if (m.guideline.kind != Guideline::None)
        add_line("Control validity: " + control_verdict(m.guideline, r.controls.get()).text,
                 "details_verdict");
    if (r.uncorrected_LC50)
        add_line("LC50" + unit_suffix(study) +
                     " uncorrected: " + lc_with_limits_text(*r.uncorrected_LC50) +
                     "   corrected: " + lc_with_limits_text(r.LC50),
                 "details_lc50");

    const bool corrected = has_corrected_column(r);
    QStringList headings;
    for (const std::string& h : observed_headings(corrected))
        headings << q(h != "Dose" ? h : x_heading.empty() ? with_unit(h, study) : x_heading);
    auto* table = new QTreeWidget(win);
    table->setObjectName(QStringLiteral("details_table"));
    table->setRootIsDecorated(false);
    table->setHeaderLabels(headings);
    for (const ObservedRow& row : observed_rows(r)) {
        QStringList texts{q(fmt_g(row.dose, 6)), q(fmt_g(row.n, 6)), q(fmt_g(row.dead, 6)),
                          q(fmt_f(row.observed, 4))};
        if (corrected) texts << q(fmt_f(row.corrected, 4));
        texts << q(fmt_f(row.expected, 4)) << q(fmt_f(row.expected_dead, 2))
              << q(fmt_f(row.residual, 3)) << q(residual_flag_text(row));
        auto* item = new QTreeWidgetItem(texts);
        for (int c = 0; c < texts.size(); ++c) item->setTextAlignment(c, Qt::AlignCenter);
        table->addTopLevelItem(item);
    }
    for (int c = 0; c < headings.size(); ++c) table->resizeColumnToContents(c);
    lay->addWidget(table, 1);
    resize_to_fit_screen(win, QSize(760, 420));
    win->show();
    return win;
}

}  // namespace tovarin
