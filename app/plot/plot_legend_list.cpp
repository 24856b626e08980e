#include "app/plot/plot_legend_list.h"

#include <QFontMetrics>
#include <QPixmap>
#include <QStyle>
#include <algorithm>

#include "app/plot/plot_styles.h"

namespace tovarin {

namespace {

constexpr int kSampleWidth = 28, kSampleHeight = 14;

QPixmap sample_pixmap(const SideLegendEntry& e) {
    QPixmap pm(kSampleWidth, kSampleHeight);
    pm.fill(Qt::transparent);
    QCPPainter p(&pm);
    p.setAntialiasing(true);
    paint_legend_sample(p, e, QPointF(kSampleWidth / 2.0, kSampleHeight / 2.0), kSampleWidth - 4,
                        PX_PER_PT);
    return pm;
}

}  // namespace

void LegendListModel::set_entries(std::vector<SideLegendEntry> entries, int treatments) {
    beginResetModel();
    entries_ = std::move(entries);
    treatments_ = treatments;
    endResetModel();
}

int LegendListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || entries_.empty()) return 0;
    return static_cast<int>(entries_.size()) + 1;
}

QVariant LegendListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (index.row() == 0) {
        if (role != Qt::DisplayRole) return {};
        return treatments_ == 1 ? QStringLiteral("1 treatment")
                                : QStringLiteral("%L1 treatments").arg(treatments_);
    }
    const SideLegendEntry& e = entries_[static_cast<std::size_t>(index.row() - 1)];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return e.text;
    if (role == Qt::DecorationRole) return sample_pixmap(e);
    return {};
}

LegendList::LegendList(QWidget* parent) : QListView(parent), model_(new LegendListModel(this)) {
    setObjectName(QStringLiteral("plot_legend_list"));
    setModel(model_);
    setUniformItemSizes(true);
    setIconSize(QSize(kSampleWidth, kSampleHeight));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFont(figure_font(9));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    hide();
}

void LegendList::show_entries(std::vector<SideLegendEntry> entries, int treatments) {
    const bool any = !entries.empty();
    // as wide as its longest text, within bounds, fixed before it shows so that the canvas
    // beside it is laid out once
    const QFontMetrics fm(font());
    int text = 0;
    for (const SideLegendEntry& e : entries) text = std::max(text, fm.horizontalAdvance(e.text));
    const int chrome = kSampleWidth + 6 * fm.averageCharWidth() +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    setFixedWidth(std::clamp(text + chrome, 160, 320));
    model_->set_entries(std::move(entries), treatments);
    setVisible(any);
    if (any) scrollToTop();
}

}  // namespace tovarin
