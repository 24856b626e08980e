#pragma once
// The legend of a plot with more entries than stand inside its axes: a list beside the
// figure, one row per entry with its marker or curve sample, scrolled like any list. Its
// samples are drawn when their rows are shown.

#include <QAbstractListModel>
#include <QListView>
#include <vector>

#include "app/plot/plot_figure.h"

namespace tovarin {

class LegendListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit LegendListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void set_entries(std::vector<SideLegendEntry> entries, int treatments);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::vector<SideLegendEntry> entries_;
    int treatments_ = 0;
};

class LegendList : public QListView {
    Q_OBJECT
  public:
    explicit LegendList(QWidget* parent = nullptr);
    // Shows the list with these entries under a first row that counts the treatments; no
    // entries hide it.
    void show_entries(std::vector<SideLegendEntry> entries, int treatments);
    LegendListModel* entries() const { return model_; }

  private:
    LegendListModel* model_;
};

}  // namespace tovarin
