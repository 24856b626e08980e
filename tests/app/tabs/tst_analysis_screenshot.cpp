// Screenshots of the Analysis tab after a run with comparisons and ratios, in the light and
// the dark theme, taken from an X server (Xvfb) and kept in <build>/artifacts/.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QtTest>
#include <cstdlib>
#include <utility>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

#include "tab_test_support.h"
#include "tests/app/shell/xvfb_rerun.h"

using namespace tovarin;
using namespace tovarin::testing;

class TestAnalysisScreenshot : public QObject {
    Q_OBJECT
  private slots:
    void both_themes();
};

void TestAnalysisScreenshot::both_themes() {
    if (QGuiApplication::platformName() != "xcb") QSKIP("needs Xvfb (xvfb-run)");
    Harness h;
    TovarinApp& a = *h.app;
    const QString workbook = QStringLiteral(TOVARIN_SOURCE_DIR "/assets/template_data.xlsx");
    if (QFile::exists(workbook))
        h.load_excel(workbook);
    else
        h.load_csv(fixture("unequal.csv"));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    QVERIFY(click(a.tab_analyze, "Compute Ratios"));
    QVERIFY2(h.dialogs->messages() == 0, qPrintable(h.dialogs->errors.join('\n')));
    a.notebook->setCurrentWidget(a.tab_analyze);
    QVERIFY(QTest::qWaitForWindowExposed(&a));

    const QString out_dir = QStringLiteral(TOVARIN_BINARY_DIR "/artifacts");
    QVERIFY(QDir().mkpath(out_dir));
    std::vector<QImage> shots;
    for (const QString theme : {"Light", "Dark"}) {
        a.set_theme_var(theme);
        QTest::qWait(300);
        QPixmap shot = a.screen()->grabWindow(a.winId());
        if (shot.isNull()) shot = a.grab();
        QVERIFY(!shot.isNull());
        const QString path = out_dir + "/analysis_tab_" + theme.toLower() + ".png";
        QVERIFY(shot.save(path));
        shots.push_back(shot.toImage());
        QVERIFY(shots.back().width() >= 1000);
    }
    QVERIFY(shots[0] != shots[1]);

    // the two other tabs of this part, for a look
    a.set_theme_var("Light");
    for (const auto& [tab, name] :
         {std::pair{a.tab_export, "export"}, std::pair{a.tab_citation, "citation"}}) {
        a.notebook->setCurrentWidget(tab);
        QTest::qWait(200);
        QVERIFY(a.grab().save(out_dir + "/" + name + "_tab_light.png"));
    }
}

int main(int argc, char** argv) {
    tovarin::shell_testing::rerun_under_xvfb(argc, argv, "1600x1200x24");
    QApplication app(argc, argv);
    TestAnalysisScreenshot t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_analysis_screenshot.moc"
