// Start-up of the main window: order and timings, the six tabs, the Console and log.

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "app/splash.h"
#include "shell_test_support.h"

using namespace tovarin;
using namespace tovarin::shell_testing;

class ShellStartup : public QObject {
    Q_OBJECT
  private slots:
    // Splash at once and closed by 2400 ms, nothing visible in between, main window at
    // 2600 ms: titled, sized, light theme, first tab selected, Console empty.
    void startup_order_and_timings() {
        Sandbox box;  // no asset anywhere
        QElapsedTimer clock;
        clock.start();
        TovarinApp app(std::make_unique<RecordingDialogs>());
        QVERIFY(!app.isVisible());
        QVERIFY(app.splash != nullptr);
        QVERIFY(app.splash->isVisible());
        QCOMPARE(app.splash->close_timer->interval(), 2400);
        QVERIFY(app.splash->close_timer->isSingleShot());
        QVERIFY(app.init_timer->isActive());
        QVERIFY(app.init_timer->isSingleShot());
        QCOMPARE(app.init_timer->interval(), 2600);
        QVERIFY(app.notebook == nullptr);
        QVERIFY(app.windowIcon().isNull());  // no icon file: toolkit default

        auto wait_until = [&](qint64 ms) {
            while (clock.elapsed() < ms) QTest::qWait(10);
        };
        wait_until(2300);
        QVERIFY(app.splash && app.splash->isVisible());
        QVERIFY(!app.isVisible());
        wait_until(2500);
        QVERIFY(app.splash == nullptr);  // destroyed, not just hidden
        QVERIFY(!app.isVisible());
        const auto visible_windows = [] {
            int n = 0;
            for (QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible() ? 1 : 0;
            return n;
        };
        QCOMPARE(visible_windows(), 0);
        wait_until(2800);
        QVERIFY(app.isVisible());
        QCOMPARE(app.windowTitle(), QStringLiteral("Tovarin 1.1.0"));
        QCOMPARE(app.size(), QSize(1280, 900));
        QVERIFY(app.styleSheet().contains(QStringLiteral("#f7f9fc")));
        QVERIFY(app.notebook != nullptr);
        QCOMPARE(app.notebook->currentIndex(), 0);
        QCOMPARE(app.notebook->currentWidget(), app.tab_template);
        QVERIFY(app.console != nullptr);
        QVERIFY(app.console->toPlainText().isEmpty());
        QVERIFY(!app.console->isReadOnly());
        QVERIFY(!app.df.has_value());
        QVERIFY(app.results.empty());
        QCOMPARE(app.tox_df.columns.size(), std::size_t{0});
        QVERIFY(!app.combo && !app.ratios_df);
    }

    void six_tabs_in_order() {
        Sandbox box;
        Started s;
        TovarinApp& app = *s.app;
        const QStringList texts = {"Template", "Analysis",      "Plot",
                                   "Export",   "Copy Citation", "Console"};
        const QList<QWidget*> frames = {app.tab_template, app.tab_analyze,  app.tab_plot,
                                        app.tab_export,   app.tab_citation, app.tab_console};
        QCOMPARE(app.notebook->count(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(app.notebook->tabText(i), texts[i]);
            QCOMPARE(app.notebook->widget(i), frames[i]);
        }
        QVERIFY(app.tree != nullptr);          // Template tab built first
        QVERIFY(app.treat_combo == nullptr);   // the plot is not built yet
        QVERIFY(!app.init_timer->isActive());  // start-up by hand disarms the timer
        app._init_ui();                        // and a second call builds nothing twice
        QCOMPARE(app.notebook->count(), 6);
        QCOMPARE(app.findChildren<QTabWidget*>().size(), 1);
    }

    void log_appends_and_never_fails() {
        Sandbox box;
        TovarinApp app(std::make_unique<RecordingDialogs>());
        app.log(QStringLiteral("before the console"));  // ignored, no crash
        app._init_ui();
        QVERIFY(app.console->toPlainText().isEmpty());
        app.log(QStringLiteral("one"));
        app.log(QStringLiteral("two"));
        QCOMPARE(app.console->toPlainText(), QStringLiteral("one\ntwo\n"));
    }

    // The splash's closing is no reason to end the program.
    void splash_close_keeps_program_running() {
        Sandbox box;
        TovarinApp app(std::make_unique<RecordingDialogs>());
        QVERIFY(!app.splash->testAttribute(Qt::WA_QuitOnClose));
        QSignalSpy last(qApp, &QGuiApplication::lastWindowClosed);
        app.splash->close();
        QTest::qWait(20);
        QCOMPARE(last.count(), 0);
        QVERIFY(app.splash == nullptr);
    }
};

QTEST_MAIN(ShellStartup)
#include "tst_shell_startup.moc"
