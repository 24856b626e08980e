// Elevation on POSIX systems through pkexec, with a stand-in pkexec on the search path that
// behaves like the real one: it leaves the caller's folder and clears the environment.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "launcher_test_support.h"
#include "platform.h"

using namespace launcher;

class PosixElevationTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        saved_path_ = qgetenv("PATH");
        saved_display_ = qgetenv("DISPLAY");
    }
    void cleanup() {
        qputenv("PATH", saved_path_);
        if (saved_display_.isNull())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", saved_display_);
    }
    void starts_target_through_pkexec();
    void fails_without_pkexec();

  private:
    QByteArray saved_path_, saved_display_;
};

void PosixElevationTest::starts_target_through_pkexec() {
#ifdef _WIN32
    QSKIP("POSIX only");
#endif
    QTemporaryDir tools, app;
    QVERIFY(tools.isValid() && app.isValid());
    launcher_test::write_file(QDir(tools.path()).filePath("pkexec"),
                              "#!/bin/sh\ncd / && exec env -i \"$@\"\n", true);
    const QString target = QDir(app.path()).filePath("Tovarin");
    QVERIFY(QFile::copy(QStringLiteral(STANDIN_PATH), target));
    qputenv("PATH", tools.path().toLocal8Bit() + ':' + saved_path_);
    qputenv("DISPLAY", ":42");

    QVERIFY(elev(target));

    const QString record = QDir(app.path()).filePath("standin_record.txt");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split('\n');
    QVERIFY(lines.size() >= 3);
    QCOMPARE(QFileInfo(lines[0]).canonicalFilePath(), QFileInfo(app.path()).canonicalFilePath());
    QCOMPARE(lines[1], QString("0"));
    QCOMPARE(lines[2], QString(":42"));
}

void PosixElevationTest::fails_without_pkexec() {
#ifdef _WIN32
    QSKIP("POSIX only");
#endif
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    qputenv("PATH", empty.path().toLocal8Bit());
    QVERIFY(!elev(QStringLiteral("/bin/true")));
}

QTEST_GUILESS_MAIN(PosixElevationTest)
#include "tst_posix_elevation.moc"
