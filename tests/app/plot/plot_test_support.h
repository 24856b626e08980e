#pragma once
// Test support for the Plot tab and the 3D window: a window with an analysis of a fixture,
// the drawn graphs by name, and the standard error stream captured.

#include <qcustomplot.h>

#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include "app/plot/plot_figure.h"
#include "app/plot/plot_size_spin.h"
#include "tests/app/tabs/tab_test_support.h"

namespace tovarin::testing {

// The main window with `csv` loaded and analysed.
struct Analysed : Harness {
    explicit Analysed(const QString& csv) {
        load_csv(csv);
        app->run_analysis();
    }
};

// The graph of the current figure named `name`, or null.
inline QCPGraph* graph_named(TovarinApp& app, const QString& name) {
    if (!app.fig) return nullptr;
    for (int i = 0; i < app.fig->graphCount(); ++i)
        if (app.fig->graph(i)->name() == name) return app.fig->graph(i);
    return nullptr;
}

inline QVector<double> values_of(const QCPGraph* g) {
    QVector<double> out;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) out << it->value;
    return out;
}

inline QVector<double> keys_of(const QCPGraph* g) {
    QVector<double> out;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) out << it->key;
    return out;
}

// Everything written to std::cerr while the object lives.
struct CaptureStderr {
    std::ostringstream text;
    std::streambuf* old = std::cerr.rdbuf(text.rdbuf());
    ~CaptureStderr() { std::cerr.rdbuf(old); }
    QString str() const { return QString::fromStdString(text.str()); }
};

// Sets the plot menus and the size texts.
inline void choose(TovarinApp& app, const QString& treatment, const QString& color,
                   const QString& marker) {
    app.treat_combo->setCurrentText(treatment);
    app.color_combo->setCurrentText(color);
    app.marker_combo->setCurrentText(marker);
}

// The page size of a PDF file, in points, from its first MediaBox.
inline QSizeF pdf_page(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    if (!bytes.startsWith("%PDF")) return {};
    static const QRegularExpression box(
        R"(/MediaBox\s*\[\s*([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s*\])");
    const auto m = box.match(QString::fromLatin1(bytes));
    if (!m.hasMatch()) return {};
    return QSizeF(m.captured(3).toDouble() - m.captured(1).toDouble(),
                  m.captured(4).toDouble() - m.captured(2).toDouble());
}

// WCAG contrast ratio of two colours.
inline double contrast(const QColor& a, const QColor& b) {
    auto lum = [](const QColor& c) {
        auto ch = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

}  // namespace tovarin::testing
