#include "app/tabs/details_window.h"

#include <QAbstractTableModel>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>
#include <vector>

#include "app/shell/window_fit.h"
#include "engine/probit/control_validity.h"
#include "engine/probit/number_format.h"
#include "engine/session/observed_expected.h"
#include "engine/session/study_columns.h"

namespace tovarin {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The dose groups observed against expected, their texts formed when a row is shown: a
// treatment of millions of rows opens at once.
class ObservedModel : public QAbstractTableModel {
  public:
    ObservedModel(std::vector<ObservedRow> rows, bool corrected, QStringList headings,
                  QObject* parent)
        : QAbstractTableModel(parent),
          rows_(std::move(rows)),
          corrected_(corrected),
          headings_(std::move(headings)) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(headings_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignCenter);
        if (role != Qt::DisplayRole) return {};
        return text(rows_[static_cast<std::size_t>(index.row())], index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return headings_.value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

  private:
    QString text(const ObservedRow& row, int column) const {
        // without a corrected column the later columns move one to the left
        if (!corrected_ && column >= 4) ++column;
        switch (column) {
            case 0:
                return q(fmt_g(row.dose, 6));
            case 1:
                return q(fmt_g(row.n, 6));
            case 2:
                return q(fmt_g(row.dead, 6));
            case 3:
                return q(fmt_f(row.observed, 4));
            case 4:
                return q(fmt_f(row.corrected, 4));
            case 5:
                return q(fmt_f(row.expected, 4));
            case 6:
                return q(fmt_f(row.expected_dead, 2));
            case 7:
                return q(fmt_f(row.residual, 3));
            default:
                return q(residual_flag_text(row));
        }
    }
    std::vector<ObservedRow> rows_;
    bool corrected_;
    QStringList headings_;
};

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
    auto* table = new QTreeView(win);
    table->setObjectName(QStringLiteral("details_table"));
    table->setRootIsDecorated(false);
    table->setUniformRowHeights(true);
    table->setModel(new ObservedModel(observed_rows(r), corrected, headings, table));
    for (int c = 0; c < headings.size(); ++c) table->resizeColumnToContents(c);
    lay->addWidget(table, 1);
    resize_to_fit_screen(win, QSize(760, 420));
    win->show();
    return win;
}

}  // namespace tovarin
