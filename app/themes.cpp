#include "app/themes.h"

#include <QApplication>
#include <QStyle>

#include "app/tovarin_app.h"

namespace tovarin {

QString theme_style_sheet(const ThemeColors& c) {
    const QString scope = QStringLiteral("QTabWidget#notebook");
    const QString themed[] = {
        QStringLiteral("QTabBar"),
        QStringLiteral("QWidget[%1=\"true\"]").arg(THEMED_FRAME_PROPERTY),
        QStringLiteral(".QFrame"),
        QStringLiteral("QGroupBox"),
        QStringLiteral("QLabel"),
        QStringLiteral("QPushButton"),
        QStringLiteral("QCheckBox"),
        QStringLiteral("QRadioButton"),
        QStringLiteral("QComboBox"),
    };
    QString widgets = scope;
    for (const QString& w : themed) widgets += QStringLiteral(",\n") + scope + ' ' + w;

    QString s;
    s += QStringLiteral("tovarin--TovarinApp { background-color: %1; }\n").arg(c.background);
    s += widgets +
         QStringLiteral(" { background-color: %1; color: %2; }\n").arg(c.background, c.foreground);
    // Rows and the area behind them share the table colour; the headings are themed widgets.
    s += scope + QStringLiteral(" QTreeWidget { background-color: %1; color: %2; }\n")
                     .arg(c.table_field, c.table_foreground);
    s += scope + QStringLiteral(" QTreeWidget QHeaderView { background-color: %1; color: %2; }\n")
                     .arg(c.background, c.foreground);
    s += scope +
         QStringLiteral(" QLabel#lbl_interpretation { color: %1; }\n").arg(INTERPRETATION_COLOR);
    return s;
}

namespace {

// Fusion stands in for "clam"; a failure to select it is ignored.
void select_fusion() {
    if (QApplication::style() &&
        QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) == 0)
        return;
    QApplication::setStyle(QStringLiteral("Fusion"));
}

}  // namespace

void TovarinApp::_apply_light_theme() {
    select_fusion();
    setStyleSheet(theme_style_sheet(LIGHT_THEME));
}

void TovarinApp::_apply_dark_theme() {
    select_fusion();
    setStyleSheet(theme_style_sheet(DARK_THEME));
}

void TovarinApp::switch_theme() {
    if (theme_var() == QStringLiteral("Dark"))
        _apply_dark_theme();
    else
        _apply_light_theme();
}

}  // namespace tovarin
