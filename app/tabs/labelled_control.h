#pragma once
// One entry of a row of selectors: the space before it, its label, 4 px, the control.

#include <QBoxLayout>
#include <QLabel>
#include <QWidget>

namespace tovarin {

inline void add_labelled(QBoxLayout* row, int space_before, const char* label, QWidget* control) {
    row->addSpacing(space_before);
    row->addWidget(new QLabel(QString::fromUtf8(label), row->parentWidget()));
    row->addSpacing(4);
    row->addWidget(control);
}

}  // namespace tovarin
