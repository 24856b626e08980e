// Starts the real program on a virtual X display and checks that its main window appears
// at 1280x900 with the right title; keeps a screenshot under <build>/artifacts/.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

namespace {

// xwininfo's report on the window of that title, or an empty text when there is none.
QString window_info(const QString& display, const QString& title) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start("xwininfo", {"-name", title});
    if (!p.waitForFinished(5000) || p.exitCode() != 0) return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

int field(const QString& info, const QString& name) {
    const auto m = QRegularExpression(name + R"(:\s+(-?\d+))").match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}  // namespace

class ShellXvfb : public QObject {
    Q_OBJECT
    QProcess xvfb;
    QProcess program;
    QString display;

  private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty()) QSKIP("Xvfb is not installed");
        if (QStandardPaths::findExecutable("xwininfo").isEmpty())
            QSKIP("xwininfo (x11-utils) is not installed");
        if (!QFileInfo::exists(TOVARIN_BINARY_DIR "/bin/Tovarin")) QSKIP("bin/Tovarin not built");
        // -displayfd: the server picks a free display and writes its number to stdout
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        QVERIFY(xvfb.waitForStarted(5000));
        QElapsedTimer t;
        t.start();
        while (!xvfb.canReadLine() && t.elapsed() < 10000) xvfb.waitForReadyRead(200);
        const QByteArray number = xvfb.readLine().trimmed();
        QVERIFY2(!number.isEmpty(), "Xvfb gave no display number");
        display = ":" + QString::fromLatin1(number);
    }

    void main_window_appears() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(TOVARIN_BINARY_DIR "/bin/Tovarin", {});
        QVERIFY(program.waitForStarted(5000));

        QElapsedTimer t;
        t.start();
        QString info;
        while (t.elapsed() < 20000) {
            info = window_info(display, "Tovarin 1.1.0");
            if (info.contains("IsViewable")) break;
            QVERIFY2(program.state() == QProcess::Running, "Tovarin ended early");
            QThread::msleep(100);
        }
        QVERIFY2(info.contains("IsViewable"), "no viewable window titled \"Tovarin 1.1.0\"");
        // the window is shown only after the start-up delay
        QVERIFY(t.elapsed() >= 2000);
        QCOMPARE(field(info, "Width"), 1280);
        QCOMPARE(field(info, "Height"), 900);

        QThread::msleep(700);  // let it paint
        if (QStandardPaths::findExecutable("import").isEmpty()) {
            qWarning("ImageMagick's import is missing: no screenshot");
            return;
        }
        QDir().mkpath(TOVARIN_BINARY_DIR "/artifacts");
        const QString shot = TOVARIN_BINARY_DIR "/artifacts/tovarin_main_window.png";
        QProcess imp;
        QProcessEnvironment ienv = QProcessEnvironment::systemEnvironment();
        ienv.insert("DISPLAY", display);
        imp.setProcessEnvironment(ienv);
        imp.start("import", {"-window", "root", shot});
        QVERIFY(imp.waitForFinished(20000));
        QCOMPARE(imp.exitCode(), 0);
        QVERIFY(QFileInfo(shot).size() > 0);
    }

    void cleanupTestCase() {
        for (QProcess* p : {&program, &xvfb}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }
};

QTEST_GUILESS_MAIN(ShellXvfb)
#include "tst_shell_xvfb.moc"
