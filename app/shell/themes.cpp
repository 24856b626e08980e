#include "app/shell/themes.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QTimer>

#include "app/shell/theme_base_style.h"
#include "app/shell/tovarin_app.h"

namespace tovarin {

namespace {

// Scroll bars of the tables: a flat bar in the table colours, the handle in the table text
// colour, thinned out, so that it reads on both the light and the dark table background.
QString table_scroll_bar_rules(const QString& table, const ThemeColors& c) {
    QColor handle(c.table_foreground);
    auto rgba = [&handle](double alpha) {
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(handle.red())
            .arg(handle.green())
            .arg(handle.blue())
            .arg(alpha);
    };
    const QString bar = table + QStringLiteral(" QScrollBar");
    QString s;
    s += bar + QStringLiteral(" { background-color: %1; border: none; margin: 0px; }\n")
                   .arg(c.table_background);
    s += bar + QStringLiteral(":horizontal { height: 12px; }\n");
    s += bar + QStringLiteral(":vertical { width: 12px; }\n");
    s += bar +
         QStringLiteral("::handle { background-color: %1; border-radius: 3px; margin: 2px; }\n")
             .arg(rgba(0.35));
    s += bar + QStringLiteral("::handle:hover, ") + bar +
         QStringLiteral("::handle:pressed { background-color: %1; }\n").arg(rgba(0.55));
    s += bar + QStringLiteral("::handle:horizontal { min-width: 24px; }\n");
    s += bar + QStringLiteral("::handle:vertical { min-height: 24px; }\n");
    s +=
        bar + QStringLiteral("::add-line, ") + bar +
        QStringLiteral("::sub-line { width: 0px; height: 0px; border: none; background: none; }\n");
    s += bar + QStringLiteral("::add-page, ") + bar +
         QStringLiteral("::sub-page { background: none; }\n");
    s += table + QStringLiteral("::corner { background-color: %1; }\n").arg(c.table_background);
    return s;
}

}  // namespace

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
    for (const char* table : {" QTreeWidget", " tovarin--ResultTable"}) {
        s += scope + QLatin1String(table) +
             QStringLiteral(" { background-color: %1; color: %2; }\n")
                 .arg(c.table_field, c.table_foreground);
        s += scope + QLatin1String(table) +
             QStringLiteral(" QHeaderView { background-color: %1; color: %2; }\n")
                 .arg(c.background, c.foreground);
    }
    s += scope +
         QStringLiteral(" QLabel#lbl_interpretation { color: %1; }\n").arg(INTERPRETATION_COLOR);
    // The list that drops down from a selector shows the selector's own colours.
    s += scope +
         QStringLiteral(" QComboBox QAbstractItemView { background-color: %1; color: %2; }\n")
             .arg(c.background, c.foreground);
    s += table_scroll_bar_rules(scope + QStringLiteral(" QTreeView"), c);
    // The plot's navigation toolbar belongs to the canvas: it keeps the toolkit's colours in
    // both themes, its coordinate read-out included.
    const QPalette def = QApplication::palette();
    s += scope + QStringLiteral(" QToolBar#plot_toolbar { background-color: %1; }\n")
                     .arg(def.color(QPalette::Window).name());
    s += scope +
         QStringLiteral(" QToolBar#plot_toolbar QLabel { background-color: %1; color: %2; }\n")
             .arg(def.color(QPalette::Window).name(), def.color(QPalette::WindowText).name());
    return s;
}

namespace {

// A colour set applied before the tabs are built reaches the tables' scroll bars only once it
// is applied again over the built window: that is done as soon as the event loop runs, so that
// the window starts as it looks after any later change of theme.
void apply_sheet(TovarinApp* app, const QString& sheet) {
    app->setStyleSheet(sheet);
    if (app->notebook) return;
    QTimer::singleShot(0, app, [app, sheet] {
        if (!app->notebook || app->styleSheet() != sheet) return;
        app->setStyleSheet(QString());
        app->setStyleSheet(sheet);
    });
}

}  // namespace

void TovarinApp::_apply_light_theme() {
    select_theme_base_style();
    apply_sheet(this, theme_style_sheet(LIGHT_THEME));
}

void TovarinApp::_apply_dark_theme() {
    select_theme_base_style();
    apply_sheet(this, theme_style_sheet(DARK_THEME));
}

void TovarinApp::switch_theme() {
    if (theme_var() == QStringLiteral("Dark"))
        _apply_dark_theme();
    else
        _apply_light_theme();
}

}  // namespace tovarin
