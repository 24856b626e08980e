// The Copy Citation tab: the four citation texts on the clipboard and the fixed fields.

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QtTest>

#include "tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

class TestCitation : public QObject {
    Q_OBJECT
  private slots:
    void styles_data();
    void styles();
    void default_style_is_apa_and_copy_replaces();
    void fixed_fields();
    void independent_of_analysis();
};

void TestCitation::styles_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("text");
    QTest::newRow("APA") << "APA"
                         << "The Tovarin developers. (2025). Tovarin (v1.1.0) [Software]. Zenodo. "
                            "https://doi.org/10.5281/zenodo.0000000";
    QTest::newRow("Vancouver") << "Vancouver"
                               << "The Tovarin developers. Tovarin (v1.1.0) [software]. Zenodo; "
                                  "2025. doi:10.5281/zenodo.0000000";
    QTest::newRow("ABNT")
        << "ABNT"
        << "THE TOVARIN DEVELOPERS. Tovarin (v1.1.0). Software. Zenodo, 2025. DOI: "
           "10.5281/zenodo.0000000.";
    QTest::newRow("IEEE")
        << "IEEE"
        << "The Tovarin developers, \"Tovarin (v1.1.0) [Software],\" Zenodo, 2025. "
           "doi: 10.5281/zenodo.0000000";
}

void TestCitation::styles() {
    QFETCH(QString, style);
    QFETCH(QString, text);
    Harness h;
    QRadioButton* chosen = nullptr;
    for (QRadioButton* rb : h.app->tab_citation->findChildren<QRadioButton*>())
        if (rb->text() == style) chosen = rb;
    QVERIFY(chosen);
    chosen->click();
    QCOMPARE(h.app->c_style, style);
    QVERIFY(click(h.app->tab_citation, "Copy"));
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    QCOMPARE(h.dialogs->messages(), 0);
}

void TestCitation::default_style_is_apa_and_copy_replaces() {
    Harness h;
    QCOMPARE(h.app->c_style, QString("APA"));
    QStringList order;
    for (QRadioButton* rb : h.app->tab_citation->findChildren<QRadioButton*>()) {
        order << rb->text();
        QCOMPARE(rb->isChecked(), rb->text() == "APA");
    }
    QCOMPARE(order, (QStringList{"APA", "Vancouver", "ABNT", "IEEE"}));
    QGuiApplication::clipboard()->setText("something else");
    QVERIFY(click(h.app->tab_citation, "Copy"));
    const QString apa = QGuiApplication::clipboard()->text();
    QVERIFY(apa.contains("(2025). Tovarin (v1.1.0) [Software]. Zenodo. https://doi.org/"));
    h.app->c_style = "unknown";  // any other style gives the IEEE text
    QVERIFY(click(h.app->tab_citation, "Copy"));
    QVERIFY(QGuiApplication::clipboard()->text().startsWith("The Tovarin developers, \""));
}

void TestCitation::fixed_fields() {
    Harness h;
    QStringList labels;
    for (QLabel* l : h.app->tab_citation->findChildren<QLabel*>()) labels << l->text();
    QCOMPARE(labels, (QStringList{"Choose a style and click Copy:",
                                  "Authors: The Tovarin developers", "Title: Tovarin (v1.1.0)",
                                  "Year: 2025", "DOI: https://doi.org/10.5281/zenodo.0000000"}));
    auto boxes = h.app->tab_citation->findChildren<QGroupBox*>();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0]->title(), QString("Fixed citation fields"));
}

void TestCitation::independent_of_analysis() {
    Harness h;
    QVERIFY(click(h.app->tab_citation, "Copy"));
    const QString before = QGuiApplication::clipboard()->text();
    h.load_csv(fixture("parallel.csv"));
    QVERIFY(click(h.app->tab_analyze, "Run Probit Analysis"));
    QVERIFY(click(h.app->tab_citation, "Copy"));
    QCOMPARE(QGuiApplication::clipboard()->text(), before);
}

QTEST_MAIN(TestCitation)
#include "tst_citation.moc"
