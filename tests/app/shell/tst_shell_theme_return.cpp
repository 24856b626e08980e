// Back to the light theme after the dark one, every scroll bar of the window is drawn exactly
// as at start-up: the tables' (styled in the table colours) and the text areas' (the toolkit's).

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QtTest>

#include "tests/app/tabs/tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

// 40 treatments of five doses: the preview and the summary table scroll both ways.
QString long_table(const QTemporaryDir& dir) {
    QByteArray csv = "treatment,dose,n,dead\n";
    const int dead[5] = {2, 5, 9, 14, 18};
    for (int t = 1; t <= 40; ++t)
        for (int k = 0; k < 5; ++k)
            csv += QStringLiteral("T%1,%2,20,%3\n").arg(t).arg(1 << k).arg(dead[k]).toUtf8();
    return write_file(dir, "long.csv", csv);
}

// Each visible scroll bar of every tab, drawn, by the name of its scroll area and direction.
QMap<QString, QImage> scroll_bars(TovarinApp& app) {
    QMap<QString, QImage> out;
    for (int i = 0; i < app.notebook->count(); ++i) {
        app.notebook->setCurrentIndex(i);
        // twice: a view lays out its new rows on a timer of its own, then shows its bars
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        for (QAbstractScrollArea* area :
             app.notebook->widget(i)->findChildren<QAbstractScrollArea*>()) {
            if (!area->isVisible()) continue;
            const QString name = QStringLiteral("%1/%2#%3")
                                     .arg(app.notebook->tabText(i), area->metaObject()->className(),
                                          area->objectName());
            for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
                if (bar->isVisible())
                    out[name + (bar->orientation() == Qt::Horizontal ? " h" : " v")] =
                        bar->grab().toImage();
        }
    }
    app.notebook->setCurrentIndex(0);
    return out;
}

}  // namespace

class ShellThemeReturn : public QObject {
    Q_OBJECT
  private slots:
    void scroll_bars_look_as_at_start_after_dark_and_light() {
        QTemporaryDir dir;
        Harness h;
        TovarinApp& app = *h.app;
        app.show();
        h.load_csv(long_table(dir));
        app.run_analysis();
        QCOMPARE(app.results.size(), std::size_t(40));
        const QMap<QString, QImage> start = scroll_bars(app);
        QVERIFY2(start.size() >= 3, qPrintable(start.keys().join(", ")));
        app.set_theme_var("Dark");
        const QMap<QString, QImage> dark = scroll_bars(app);
        app.set_theme_var("Light");
        const QMap<QString, QImage> light = scroll_bars(app);
        QCOMPARE(light.keys(), start.keys());
        QStringList changed;
        for (const QString& k : start.keys())
            if (light[k] != start[k]) changed << k;
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(", ")));
        // and the dark theme did reach the tables' bars
        int dark_differs = 0;
        for (const QString& k : start.keys()) dark_differs += dark.value(k) != start[k];
        QVERIFY(dark_differs > 0);
    }
};

QTEST_MAIN(ShellThemeReturn)
#include "tst_shell_theme_return.moc"
