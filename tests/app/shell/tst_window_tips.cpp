// Every button, selector and entry of the window says what it does; the method selectors say
// what each choice does, the selector's own tooltip naming the current one.

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QtTest>

#include "app/plot/plot_size_spin.h"
#include "app/shell/tovarin_app.h"
#include "tests/app/tabs/tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

class TestWindowTips : public QObject {
    Q_OBJECT
  private slots:
    void every_control_has_a_tooltip();
    void method_choices_say_what_they_do();
};

void TestWindowTips::every_control_has_a_tooltip() {
    Harness h;
    int buttons = 0;
    for (QAbstractButton* b : h.app->findChildren<QAbstractButton*>()) {
        // the toolkit's own: the tab bar's arrows, the toolbar's extension
        if (qobject_cast<QTabBar*>(b->parentWidget()) || b->objectName().startsWith("qt_"))
            continue;
        QVERIFY2(!b->toolTip().isEmpty(),
                 qPrintable(b->text() + " " + b->objectName() + " " + b->metaObject()->className() +
                            " in " + b->parentWidget()->metaObject()->className()));
        ++buttons;
    }
    QVERIFY(buttons >= 20);
    for (QComboBox* c : h.app->findChildren<QComboBox*>())
        QVERIFY2(!c->toolTip().isEmpty(), qPrintable(c->objectName() + " " + c->currentText()));
    for (QWidget* entry :
         std::initializer_list<QWidget*>{h.app->lcx_entry, h.app->fig_w, h.app->fig_h,
                                         h.app->boot_resamples_entry, h.app->boot_seed_entry})
        QVERIFY(!entry->toolTip().isEmpty());
}

void TestWindowTips::method_choices_say_what_they_do() {
    Harness h;
    TovarinApp& a = *h.app;
    struct Case {
        QComboBox* combo;
        const char* choice;
        const char* says;  // a word of what the choice does
    };
    const Case cases[] = {
        {a.link_combo, "Probit", "probits"},
        {a.link_combo, "Logit", "logits"},
        {a.link_combo, "Complementary log-log", "Gompertz"},
        {a.limits_combo, "Wald (z = 1.96)", "95% Confidence Limits"},
        {a.limits_combo, "Fiducial (Finney)", "Fieller"},
        {a.limits_combo, "Profile likelihood", "Profile-Likelihood Limits"},
        {a.limits_combo, "Bootstrap (parametric, percentile)", "resamples"},
        {a.natural_combo, "Ignore", "not used in the fit"},
        {a.natural_combo, "Abbott (from controls)", "observed rate"},
        {a.natural_combo, "Estimate (maximum likelihood)", "estimated"},
        {a.gof_combo, "rows \u2212 parameters", "replicate"},
        {a.on_failure_combo, "Report it and go on", "NA"},
        {a.boot_by_combo, "Parametric", "binomial"},
        {a.boot_by_combo, "Replicates", "with replacement"},
        {a.boot_interval_combo, "Percentile", "percentiles"},
        {a.boot_interval_combo, "BCa", "accelerat"},
    };
    for (const Case& c : cases) {
        const int i = c.combo->findText(QString::fromUtf8(c.choice));
        QVERIFY2(i >= 0, c.choice);
        const QString item_tip = c.combo->itemData(i, Qt::ToolTipRole).toString();
        QVERIFY2(item_tip.contains(QString::fromUtf8(c.says)), qPrintable(item_tip));
        // chosen: the selector's tooltip says what it sets, then this choice and what it does
        c.combo->setCurrentIndex(i);
        const QStringList lines = c.combo->toolTip().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1], QString::fromUtf8(c.choice) + ": " + item_tip);
    }
    // under fiducial limits the df selector says why it is idle, under Wald what it does again
    a.limits_combo->setCurrentText("Wald (z = 1.96)");
    a.limits_combo->setCurrentText("Fiducial (Finney)");
    QVERIFY(a.gof_combo->toolTip().startsWith("Fiducial limits use"));
    a.limits_combo->setCurrentText("Wald (z = 1.96)");
    QVERIFY(a.gof_combo->toolTip().contains(a.gof_combo->currentText() + ": "));

    // the reference selector explains "All pairs"
    h.load_csv(fixture("parallel.csv"));
    QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
    a.ref_combo->setCurrentText("All pairs");
    QVERIFY(a.ref_combo->toolTip().contains("All pairs: Every pair of treatments"));
}

QTEST_MAIN(TestWindowTips)
#include "tst_window_tips.moc"
