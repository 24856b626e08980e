// Real screenshots from an X server (Xvfb) with a 1366x768 screen: the main window and the help
// windows fit it, the plot's toolbar reads in the dark theme, and a legend of 30 treatments
// shows every entry. Each check reads the pixels of the screen, not only the widgets' state.

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>
#include <cmath>
#include <cstdlib>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

#include "app/plot/plot_figure.h"
#include "app/plot/plot_styles.h"
#include "app/plot/plot_toolbar.h"
#include "app/shell/themes.h"
#include "tests/app/plot/plot_test_support.h"
#include "xvfb_rerun.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

bool colour_near(const QColor& a, const QColor& b, int tol) {
    return qAbs(a.red() - b.red()) <= tol && qAbs(a.green() - b.green()) <= tol &&
           qAbs(a.blue() - b.blue()) <= tol;
}

// The whole screen as the X server holds it, after the windows have painted.
QImage screenshot(const QString& name) {
    QTest::qWait(400);
    const QImage img = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString dir = QStringLiteral(TOVARIN_BINARY_DIR "/artifacts");
    QDir().mkpath(dir);
    img.save(dir + "/" + name + ".png");
    return img;
}

QRect global_rect(const QWidget* w, const QRect& local) {
    return QRect(w->mapToGlobal(local.topLeft()), local.size());
}

// 30 treatments T01..T30 of five doses each.
QString thirty_treatments(const QTemporaryDir& dir) {
    QByteArray csv = "treatment,dose,n,dead\n";
    const int base[5] = {2, 5, 9, 14, 18};
    const int dose[5] = {1, 2, 4, 8, 16};
    for (int t = 1; t <= 30; ++t)
        for (int k = 0; k < 5; ++k)
            csv += QStringLiteral("T%1,%2,20,%3\n")
                       .arg(t, 2, 10, QLatin1Char('0'))
                       .arg(dose[k])
                       .arg(std::clamp(base[k] + t % 3 - 1, 1, 19))
                       .toUtf8();
    return write_file(dir, "thirty.csv", csv);
}

// 300 treatments T001..T300 of five doses, each with its own control row: a controls line of
// some 5,700 characters.
QString treatments_with_own_controls(const QTemporaryDir& dir) {
    QByteArray csv = "treatment,dose,n,dead\n";
    const int dead[5] = {3, 6, 10, 14, 17};
    for (int t = 1; t <= 300; ++t) {
        const QByteArray label = QStringLiteral("T%1").arg(t, 3, 10, QLatin1Char('0')).toUtf8();
        for (int k = 0; k < 5; ++k)
            csv += label + "," + QByteArray::number(1 << k) + ",20," +
                   QByteArray::number(dead[k] + t % 2) + "\n";
        csv += label + ",0,50,2\n";
    }
    return write_file(dir, "own_controls.csv", csv);
}

}  // namespace

class TestShellScreens : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        if (QGuiApplication::platformName() != "xcb") QSKIP("needs Xvfb (xvfb-run)");
    }

    void windows_fit_a_small_screen() {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(screen.height() < 900);
        Harness h;
        TovarinApp& app = *h.app;
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY2(screen.contains(app.frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2").arg(app.width()).arg(app.height())));
        QCOMPARE(app.width(), 1280);
        QVERIFY(app.height() >= screen.height() - 60);
        // the window's own background reaches its bottom corner, on the screen
        QImage shot = screenshot("small_screen_main");
        const QPoint corner = app.mapToGlobal(QPoint(app.width() - 3, app.height() - 3));
        QCOMPARE(shot.pixelColor(corner), QColor(LIGHT_THEME.background));

        const QStringList titles = {QStringLiteral("Information"), QStringLiteral("Instructions")};
        for (const QString& title : titles) {
            if (title == "Information")
                app.show_information();
            else
                app.show_instructions();
            QWidget* win = nullptr;
            for (QWidget* w : app.findChildren<QWidget*>())
                if (w->isWindow() && w->windowTitle() == title) win = w;
            QVERIFY(win);
            QVERIFY(QTest::qWaitForWindowExposed(win));
            QVERIFY(screen.contains(win->frameGeometry()));
            shot = screenshot("small_screen_" + title.toLower());
            // the bottom of its text area is on the screen (in the margin, where no text is)
            auto* area = win->findChild<QPlainTextEdit*>();
            const QPoint bottom = area->viewport()->mapToGlobal(
                QPoint(area->viewport()->width() - 2, area->viewport()->height() - 2));
            QCOMPARE(shot.pixelColor(bottom), area->palette().color(QPalette::Base));
            win->close();
        }
    }

    void a_long_controls_line_keeps_the_window_on_the_screen() {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QTemporaryDir dir;
        Analysed h(treatments_with_own_controls(dir));
        TovarinApp& app = *h.app;
        QCOMPARE(app.results.size(), std::size_t(300));
        app.notebook->setCurrentWidget(app.tab_analyze);
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(app.lbl_controls->text().size() > 5000);
        const QImage shot = screenshot("long_controls_line");
        QVERIFY2(screen.contains(app.frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2").arg(app.width()).arg(app.height())));
        QCOMPARE(app.width(), 1280);
        // the line ends inside the window: its right end shows the window's background
        const QRect line = global_rect(app.lbl_controls, app.lbl_controls->rect());
        QVERIFY(line.right() < app.mapToGlobal(QPoint(app.width(), 0)).x());
        const QPoint past(line.right() + 4, line.center().y());
        QCOMPARE(shot.pixelColor(past), QColor(LIGHT_THEME.background));
    }

    void dark_theme_toolbar_reads() {
        Analysed h(fixture("parallel.csv"));
        TovarinApp& app = *h.app;
        app.set_theme_var("Dark");
        app.notebook->setCurrentWidget(app.tab_plot);
        app.render_plot();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        const QImage shot = screenshot("dark_toolbar");
        // the frame around is dark, the toolbar keeps the toolkit's light colours
        const QPoint frame = app.plot_canvas_frame->mapToGlobal(QPoint(0, 0)) - QPoint(4, 4);
        QCOMPARE(shot.pixelColor(frame), QColor(DARK_THEME.background));
        for (QAction* a :
             {app.toolbar->home_action(), app.toolbar->pan_action(), app.toolbar->zoom_action()}) {
            const QRect r = global_rect(app.toolbar, app.toolbar->actionGeometry(a));
            const QColor bg = shot.pixelColor(r.topLeft() + QPoint(2, 2));
            QCOMPARE(bg, QApplication::palette().color(QPalette::Window));
            double best = 1;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    best = std::max(best, contrast(bg, shot.pixelColor(x, y)));
            QVERIFY2(best >= 4.5, qPrintable(a->text() + ": " + QString::number(best)));
        }
    }

    // Sixty entries do not stand inside the axes: they are listed beside the canvas, off the
    // data, each reachable by scrolling and drawn in its treatment's colour and marker.
    void legend_of_thirty_treatments_shows_every_entry() {
        QTemporaryDir dir;
        Analysed h(thirty_treatments(dir));
        TovarinApp& app = *h.app;
        QCOMPARE(app.results.size(), std::size_t(30));
        app.notebook->setCurrentWidget(app.tab_plot);
        app.render_plot();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        const QImage shot = screenshot("legend_thirty");
        QVERIFY(!app.fig->plot_legend()->visible());
        auto* list = app.tab_plot->findChild<QListView*>("plot_legend_list");
        QVERIFY(list && list->isVisible());
        const QRect axes = global_rect(app.fig, app.fig->axes()->rect());
        const QRect beside = global_rect(list, list->rect());
        QVERIFY(!beside.intersects(axes));
        QVERIFY(app.screen()->geometry().contains(beside));
        QAbstractItemModel* model = list->model();
        QCOMPARE(model->rowCount(), 61);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("30 treatments"));
        // the first rows as the screen shows them
        const QModelIndex first = model->index(1, 0);
        const QRect first_row = global_rect(list->viewport(), list->visualRect(first));
        bool seen_on_screen = false;
        for (int y = first_row.top(); y <= first_row.bottom() && !seen_on_screen; ++y)
            for (int x = first_row.left(); x < first_row.left() + 40 && !seen_on_screen; ++x)
                seen_on_screen = colour_near(shot.pixelColor(x, y), auto_color(0), 24);
        QVERIFY(seen_on_screen);
        for (int i = 0; i < 60; ++i) {
            const QModelIndex index = model->index(i + 1, 0);
            const QString name = index.data().toString();
            QCOMPARE(name, app.fig->side_legend()[static_cast<std::size_t>(i)].text);
            list->scrollTo(index);
            QCoreApplication::processEvents();
            const QRect row = list->visualRect(index);
            QVERIFY2(list->viewport()->rect().contains(row), qPrintable(name));
            const QImage image = list->viewport()->grab().toImage();
            const QColor want = auto_color(static_cast<std::size_t>(i / 2));
            bool seen = false;
            for (int y = row.top(); y <= row.bottom() && !seen; ++y)
                for (int x = row.left(); x < row.left() + 40 && !seen; ++x)
                    seen = colour_near(image.pixelColor(x, y), want, 24);
            QVERIFY2(seen, qPrintable(name));
        }
    }
};

int main(int argc, char** argv) {
    tovarin::shell_testing::rerun_under_xvfb(argc, argv, "1366x768x24");
    QApplication app(argc, argv);
    TestShellScreens t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_shell_screens.moc"
