// The Analysis tab's bootstrap settings ("Resamples:", "Seed:", "Bootstrap by:", "Interval:"): a
// row shown only under bootstrap limits (the layout of
// the other choices unchanged), its entries checked before a run, and what they give reaching
// the held run's method record, a given seed repeating the run's limits.

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>
#include <string>
#include <vector>

#include "app/shell/tovarin_app.h"
#include "engine/session/method_choices.h"
#include "tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

QByteArray three_treatments() {
    QByteArray out = "treatment,dose,n,dead\n";
    const char* rows[] = {"1,30,2", "2,30,7", "4,30,14", "8,30,23", "16,30,28", "32,30,30"};
    for (const char* label : {"A", "B", "C"})
        for (const char* r : rows) out += QByteArray(label) + "," + r + "\n";
    return out;
}

void choose_limits(TovarinApp& a, LimitsMethod m) {
    a.limits_combo->setCurrentIndex(a.limits_combo->findText(limits_label(m)));
}

// The held run's method record as the JSON document names it: key=value.
QStringList record(const MethodChoices& m) {
    QStringList out;
    for (const MethodEntry& e : method_entries(m))
        out << QString::fromStdString(e.key + "=" + e.value);
    return out;
}

// Every treatment's log10 LC limits at every level, as held.
std::vector<double> limits(const TovarinApp& a) {
    std::vector<double> out;
    for (const auto& [label, r] : a.results)
        for (double v : {r.LC50[1], r.LC50[2], r.LC90[1], r.LC90[2]}) out.push_back(v);
    return out;
}

}  // namespace

class TestBootstrapSettings : public QObject {
    Q_OBJECT
  private slots:
    // Shown with the bootstrap only; choosing it and going back leaves the tab as it was.
    void row_shown_under_bootstrap_only() {
        Harness h;
        TovarinApp& a = *h.app;
        a.resize(1100, 800);
        a.show();
        QVERIFY(QTest::qWaitForWindowExposed(&a));
        a.notebook->setCurrentWidget(a.tab_analyze);
        QCoreApplication::processEvents();
        QVERIFY(a.boot_row->isHidden());
        const QRect table = a.tox_tree->geometry();
        const int widest = a.minimumSizeHint().width();
        for (LimitsMethod m : limits_methods()) {
            choose_limits(a, m);
            QCoreApplication::processEvents();
            QCOMPARE(a.boot_row->isVisible(), m == LimitsMethod::Bootstrap);
            // the row never widens the window
            QVERIFY(a.minimumSizeHint().width() <= widest);
        }
        choose_limits(a, LimitsMethod::Wald);
        QCoreApplication::processEvents();
        QCOMPARE(a.tox_tree->geometry(), table);
        QCOMPARE(a.boot_resamples_entry->text(), QString("2000"));
        QCOMPARE(a.boot_seed_entry->text(), QString());
    }

    // An entry that reads wrong runs nothing and says why; under other limits it is not read.
    void entries_checked_before_a_run_data() {
        QTest::addColumn<QString>("resamples");
        QTest::addColumn<QString>("seed");
        QTest::addColumn<bool>("bootstrap");
        QTest::addColumn<QString>("warning");
        const QString few = QString::fromUtf8(
            "Resamples: a whole number of bootstrap resamples from 10 to 100,000 (2,000 unless "
            "changed).");
        const QString bad_seed = QString::fromUtf8(
            "Seed: a whole number from 0 to 18446744073709551615, or nothing for a seed from the "
            "time.");
        QTest::newRow("letters") << "many"
                                 << "" << true << few;
        QTest::newRow("below 10") << "9"
                                  << "" << true << few;
        QTest::newRow("above 100,000") << "100001"
                                       << "" << true << few;
        QTest::newRow("a fraction") << "200.5"
                                    << "" << true << few;
        QTest::newRow("empty resamples") << ""
                                         << "" << true << few;
        QTest::newRow("negative seed") << "200"
                                       << "-1" << true << bad_seed;
        QTest::newRow("seed past 2^64 - 1") << "200"
                                            << "18446744073709551616" << true << bad_seed;
        QTest::newRow("seed with a point") << "200"
                                           << "4.2" << true << bad_seed;
        QTest::newRow("with its thousands comma") << "2,000"
                                                  << " 42 " << true << "";
        QTest::newRow("the largest seed") << "10"
                                          << "18446744073709551615" << true << "";
        QTest::newRow("not read under Wald") << "many"
                                             << "x" << false << "";
    }
    void entries_checked_before_a_run() {
        QFETCH(QString, resamples);
        QFETCH(QString, seed);
        QFETCH(bool, bootstrap);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        Harness h;
        TovarinApp& a = *h.app;
        h.load_csv(write_file(dir, "three.csv", three_treatments()));
        choose_limits(a, bootstrap ? LimitsMethod::Bootstrap : LimitsMethod::Wald);
        a.boot_resamples_entry->setText(resamples);
        a.boot_seed_entry->setText(seed);
        QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
        QCOMPARE(h.dialogs->errors, QStringList());
        QCOMPARE(h.dialogs->warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
        QCOMPARE(a.results.size(), warning.isEmpty() ? std::size_t(3) : std::size_t(0));
    }

    // The entries' values are the held run's; the same seed gives the same limits, another
    // seed others; an empty seed is taken from the time and named.
    void settings_reach_the_method_record() {
        QTemporaryDir dir;
        Harness h;
        TovarinApp& a = *h.app;
        h.load_csv(write_file(dir, "three.csv", three_treatments()));
        QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
        QCOMPARE(record(a.session.method), (QStringList{"link=probit", "limits=wald"}));

        choose_limits(a, LimitsMethod::Bootstrap);
        a.boot_resamples_entry->setText("500");
        a.boot_seed_entry->setText("42");
        QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
        QCOMPARE(record(a.session.method),
                 (QStringList{"link=probit", "limits=bootstrap", "boot=500", "seed=42",
                              "boot_by=parametric", "boot_ci=percentile"}));
        QCOMPARE(QString::fromStdString(limits_heading(a.session.method.confidence,
                                                       a.session.method.limits,
                                                       a.session.method.boot_resamples)),
                 QString("95% Bootstrap Limits (500 resamples, percentile)"));
        const std::vector<double> first = limits(a);
        const QList<QStringList> summary = rows_of(a.tox_tree);
        QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
        QVERIFY(limits(a) == first);
        QCOMPARE(rows_of(a.tox_tree), summary);
        a.boot_seed_entry->setText("43");
        QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
        QVERIFY(limits(a) != first);

        // the two selectors reach the record as the command line's --boot-by and --boot-ci
        a.boot_by_combo->setCurrentText("Replicates");
        a.boot_interval_combo->setCurrentText("BCa");
        QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
        QVERIFY(record(a.session.method).contains("boot_by=replicates"));
        QVERIFY(record(a.session.method).contains("boot_ci=bca"));
        a.boot_by_combo->setCurrentText("Parametric");
        a.boot_interval_combo->setCurrentText("Percentile");

        a.boot_seed_entry->clear();
        QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
        const std::uint64_t from_time = a.session.method.boot_seed;
        QVERIFY(from_time != 0 && from_time != 43);
        QVERIFY(record(a.session.method).contains("seed=" + QString::number(from_time)));
        // the empty entry names it, and the number given repeats the run's limits
        QCOMPARE(a.boot_seed_entry->placeholderText(),
                 "from the time (held run: " + QString::number(from_time) + ")");
        const std::vector<double> timed = limits(a);
        a.boot_seed_entry->setText(QString::number(from_time));
        QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
        QVERIFY(limits(a) == timed);
        choose_limits(a, LimitsMethod::Wald);
        QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
        QCOMPARE(a.boot_seed_entry->placeholderText(), QString("from the time"));
        QCOMPARE(h.dialogs->messages(), 0);
    }
};

QTEST_MAIN(TestBootstrapSettings)
#include "tst_bootstrap_settings.moc"
