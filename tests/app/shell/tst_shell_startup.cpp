// Start-up of the main window: order and timings, the six tabs, the Console and log.

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "app/shell/splash.h"
#include "app/shell/window_fit.h"
#include "shell_test_support.h"

using namespace tovarin;
using namespace tovarin::shell_testing;

namespace {

// Every show and hide of a top-level window as it happens: "show <class>, visible: <classes>"
// with the windows visible right after it, and the time on `clock`.
class WindowEvents : public QObject {
  public:
    QStringList log;
    QList<qint64> ms;

    explicit WindowEvents(const QElapsedTimer& clock) : clock_(clock) {
        qApp->installEventFilter(this);
    }
    ~WindowEvents() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* o, QEvent* e) override {
        const bool show = e->type() == QEvent::Show, hide = e->type() == QEvent::Hide;
        if (!(show || hide) || !o->isWidgetType() || !static_cast<QWidget*>(o)->isWindow())
            return false;
        QStringList visible;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) visible << QString::fromLatin1(w->metaObject()->className());
        visible.sort();
        log << QStringLiteral("%1 %2, visible: %3")
                   .arg(show ? "show" : "hide", o->metaObject()->className(), visible.join(", "));
        ms << clock_.elapsed();
        return false;
    }

  private:
    const QElapsedTimer& clock_;
};

}  // namespace

class ShellStartup : public QObject {
    Q_OBJECT
  private slots:
    static void initMain() { limit_test_function_time(); }

    // Splash at once and closed after 2400 ms, no window for the next 200 ms, then the main
    // window: titled, sized, light theme, first tab selected, Console empty. Times are taken
    // from a clock started before construction, so a busy machine can only make them later.
    void startup_order_and_timings() {
        Sandbox box;  // no asset anywhere
        QElapsedTimer clock;
        clock.start();
        WindowEvents events(clock);
        TovarinApp app(std::make_unique<RecordingDialogs>());
        const qint64 built = clock.elapsed();  // both timers were armed within [0, built]
        QVERIFY(!app.isVisible());
        QVERIFY(app.splash != nullptr);
        QVERIFY(app.splash->isVisible());
        QCOMPARE(app.splash->close_timer->interval(), 2400);
        QVERIFY(app.splash->close_timer->isSingleShot());
        QVERIFY(app.splash->close_timer->isActive());
        QCOMPARE(app.init_timer->interval(), 2600);
        QVERIFY(app.init_timer->isSingleShot());
        QVERIFY(app.init_timer->isActive());
        QVERIFY(app.notebook == nullptr);
        QVERIFY(app.windowIcon().isNull());  // no icon file: toolkit default

        // The splash's timer runs out 200 ms before the main window's, plus the time between
        // their arming; no rounding of either timer may eat into those 200 ms. The main
        // window's timer is read first: a pause between the readings can only widen the
        // difference, and the upper bound allows for it.
        const qint64 before = clock.elapsed();
        const int init_left = app.init_timer->remainingTime();
        const int splash_left = app.splash->close_timer->remainingTime();
        const qint64 reading = clock.elapsed() - before;
        QVERIFY2(
            init_left - splash_left >= 199 && init_left - splash_left <= 200 + built + reading + 2,
            qPrintable(QStringLiteral("splash closes %1 ms, main window opens %2 ms "
                                      "from now (construction took %3 ms)")
                           .arg(splash_left)
                           .arg(init_left)
                           .arg(built)));

        QPointer<Splash> splash = app.splash;
        QTRY_VERIFY_WITH_TIMEOUT(app.isVisible(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 5000);  // destroyed, not just hidden
        QVERIFY(app.splash == nullptr);

        // Exactly: splash shown, splash hidden with nothing left visible, main window shown
        // alone.
        QCOMPARE(events.log,
                 (QStringList{"show tovarin::Splash, visible: tovarin::Splash",
                              "hide tovarin::Splash, visible: ",
                              "show tovarin::TovarinApp, visible: tovarin::TovarinApp"}));
        const qint64 shown_splash = events.ms[0], closed = events.ms[1], opened = events.ms[2];
        QVERIFY(shown_splash <= built);  // at once
        // Slack for a busy machine; the lower bounds are exact.
        constexpr qint64 slack = 3000;
        QVERIFY2(closed >= 2400 && closed <= built + 2400 + slack,
                 qPrintable(QStringLiteral("splash closed at %1 ms").arg(closed)));
        QVERIFY2(opened >= 2600 && opened <= built + 2600 + slack,
                 qPrintable(QStringLiteral("main window shown at %1 ms").arg(opened)));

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

    void window_sizes_fit_the_screen_data() {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("fitted");
        const QSize main(1280, 900);
        QTest::newRow("fits") << main << QSize(1920, 1040) << QMargins() << main;
        QTest::newRow("exactly") << main << QSize(1280, 900) << QMargins() << main;
        // 1366x768 with a 40 px task bar
        QTest::newRow("laptop") << main << QSize(1366, 728) << QMargins() << QSize(1280, 728);
        QTest::newRow("laptop, framed")
            << main << QSize(1366, 728) << QMargins(1, 30, 1, 1) << QSize(1280, 697);
        // 1920x1080 at 150 %: 1280x720 device-independent pixels, 1280x688 free
        QTest::newRow("scaled 150%") << main << QSize(1280, 688) << QMargins() << QSize(1280, 688);
        QTest::newRow("narrow") << QSize(980, 700) << QSize(800, 560) << QMargins(4, 24, 4, 4)
                                << QSize(792, 532);
        QTest::newRow("no screen area") << main << QSize() << QMargins() << main;
    }
    void window_sizes_fit_the_screen() {
        QFETCH(QSize, wanted);
        QFETCH(QSize, available);
        QFETCH(QMargins, frame);
        QFETCH(QSize, fitted);
        QCOMPARE(fit_window_size(wanted, available, frame), fitted);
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
        QTRY_VERIFY_WITH_TIMEOUT(app.splash == nullptr, 5000);
        QTest::qWait(50);  // a quit request would have been posted by now
        QCOMPARE(last.count(), 0);
    }
};

QTEST_MAIN(ShellStartup)
#include "tst_shell_startup.moc"
