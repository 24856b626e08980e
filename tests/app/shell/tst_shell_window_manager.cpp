// Starts the real program on a virtual X display with a window manager (openbox), whose title
// bar and frame the window must leave room for: on a 1366x768 screen and on 1920x1080 at
// 150 % scale the whole frame, title bar included, lies on the screen. The frame is read
// from the X server (xwininfo and the manager's _NET_FRAME_EXTENTS), not from the widgets.

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

namespace {

QProcessEnvironment display_env(const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    return env;
}

QString run_x_tool(const QString& display, const QString& tool, const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(display_env(display));
    p.start(tool, args);
    if (!p.waitForFinished(5000) || p.exitCode() != 0) return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

int field(const QString& info, const QString& name) {
    const auto m = QRegularExpression(name + R"(:\s+(-?\d+))").match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The window's frame on the screen, or an empty rectangle while the manager has not framed
// it. `client` gets the window's own area.
QRect frame_of(const QString& display, const QString& title, QRect* client) {
    const QString info = run_x_tool(display, "xwininfo", {"-name", title});
    if (!info.contains("IsViewable")) return {};
    *client = QRect(field(info, "Absolute upper-left X"), field(info, "Absolute upper-left Y"),
                    field(info, "Width"), field(info, "Height"));
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QString extents = run_x_tool(display, "xprop", {"-name", title, "_NET_FRAME_EXTENTS"});
    const auto m = QRegularExpression(R"(=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))").match(extents);
    if (!m.hasMatch()) return {};
    const int left = m.captured(1).toInt(), right = m.captured(2).toInt();
    const int top = m.captured(3).toInt(), bottom = m.captured(4).toInt();
    if (top == 0) return {};  // not decorated yet
    return client->adjusted(-left, -top, right, bottom);
}

void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

}  // namespace

class ShellWindowManager : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        for (const char* tool : {"Xvfb", "openbox", "xwininfo", "xprop"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
        if (!QFileInfo::exists(TOVARIN_BINARY_DIR "/bin/Tovarin")) QSKIP("bin/Tovarin not built");
    }

    void frame_lies_on_the_screen_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QRect>("area");  // the screen in the program's pixels
        QTest::newRow("1366x768") << "1366x768x24"
                                  << "" << QRect(0, 0, 1366, 768);
        QTest::newRow("1920x1080 at 150 %") << "1920x1080x24"
                                            << "1.5" << QRect(0, 0, 1280, 720);
    }

    void frame_lies_on_the_screen() {
        QFETCH(QString, screen);
        QFETCH(QString, scale);
        QFETCH(QRect, area);
        QProcess xvfb, wm, program;
        auto cleanup = qScopeGuard([&] {
            stop(program);
            stop(wm);
            stop(xvfb);
        });
        // -displayfd: the server picks a free display and writes its number to stdout
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
        QVERIFY(xvfb.waitForStarted(5000));
        QElapsedTimer t;
        t.start();
        while (!xvfb.canReadLine() && t.elapsed() < 10000) xvfb.waitForReadyRead(200);
        const QByteArray number = xvfb.readLine().trimmed();
        QVERIFY2(!number.isEmpty(), "Xvfb gave no display number");
        const QString display = ":" + QString::fromLatin1(number);

        wm.setProcessEnvironment(display_env(display));
        wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        wm.start("openbox", {"--sm-disable"});
        QVERIFY(wm.waitForStarted(5000));
        t.restart();
        while (!run_x_tool(display, "xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"})
                    .contains("window id")) {
            QVERIFY2(t.elapsed() < 10000, "openbox did not start");
            QThread::msleep(100);
        }

        QProcessEnvironment env = display_env(display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        if (!scale.isEmpty()) env.insert("QT_SCALE_FACTOR", scale);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(TOVARIN_BINARY_DIR "/bin/Tovarin", {});
        QVERIFY(program.waitForStarted(5000));

        // the frame settles once the manager has framed the window and the program has
        // answered; it must then lie on the screen and stay there
        const double factor = scale.isEmpty() ? 1.0 : scale.toDouble();
        const QRect screen_px(0, 0, qRound(area.width() * factor), qRound(area.height() * factor));
        QRect frame, client, last;
        int steady = 0;
        t.restart();
        while (t.elapsed() < 30000 && steady < 10) {
            QVERIFY2(program.state() == QProcess::Running, "Tovarin ended early");
            frame = frame_of(display, "Tovarin 1.1.0", &client);
            steady = !frame.isEmpty() && frame == last ? steady + 1 : 0;
            last = frame;
            QThread::msleep(200);
        }
        QVERIFY2(!frame.isEmpty(), "no framed window titled \"Tovarin 1.1.0\"");
        const QString where = QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                                  .arg(frame.x())
                                  .arg(frame.y())
                                  .arg(frame.width())
                                  .arg(frame.height())
                                  .arg(screen_px.width())
                                  .arg(screen_px.height());
        QVERIFY2(screen_px.contains(frame), qPrintable(where));
        // and it is as large as the screen lets it be, the full height and the wanted width,
        // but for a device pixel or two of rounding each side at a fractional scale
        const int slack = factor == 1.0 ? 0 : 4;
        QVERIFY2(frame.height() >= screen_px.height() - slack, qPrintable(where));
        const int sides = frame.width() - client.width();
        const int wanted = qMin(qRound(1280 * factor), screen_px.width() - sides);
        QVERIFY2(qAbs(client.width() - wanted) <= slack, qPrintable(where));
    }
};

QTEST_GUILESS_MAIN(ShellWindowManager)
#include "tst_shell_window_manager.moc"
