// Cancel on the progress dialog of a long run: the analysis (a bootstrap of many treatments, or
// of one treatment, whose reports come from inside it), a time course, all-pairs ratios and the
// models. The held run, its tables, selectors, plot, status line and study stay exactly as they
// were, a quiet note says the run was cancelled, no error dialog shows, and the next run works.

#include <qcustomplot.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>
#include <functional>

#include "app/plot/plot_figure.h"
#include "app/shell/handler_progress.h"
#include "app/shell/tovarin_app.h"
#include "engine/session/method_choices.h"
#include "tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

const QByteArray kRows[] = {"1,30,2", "2,30,7", "4,30,14", "8,30,23", "16,30,28", "32,30,30"};

// `count` treatments T000, T001, ... of adequate probit data; with readings, each at 24 and 48 h.
QByteArray treatments(int count, bool readings = false) {
    QByteArray out = readings ? "treatment,dose,n,dead,time\n" : "treatment,dose,n,dead\n";
    for (int i = 0; i < count; ++i)
        for (const QByteArray& r : kRows) {
            const QByteArray label = "T" + QByteArray::number(i).rightJustified(3, '0') + ",";
            if (readings) {
                const QList<QByteArray> f = r.split(',');
                out += label + f[0] + ",30," + QByteArray::number(f[2].toInt() / 2) + ",24\n";
                out += label + r + ",48\n";
            } else {
                out += label + r + "\n";
            }
        }
    return out;
}

// What a cancelled run must leave as it was.
struct Held {
    QList<QStringList> summary, comparison, ratios;
    QStringList refs, plotted;
    QString ref, status, source, controls;
    std::vector<std::string> labels, styled;
    std::string method, study, ratio_reference;
    bool combo = false, ratios_df = false, models = false;
    QStringList plot;  // the figure's curves: name, points
};

Held held(TovarinApp& a) {
    Held h;
    h.summary = rows_of(a.tox_tree);
    h.comparison = rows_of(a.cmp_tree);
    h.ratios = rows_of(a.rat_tree);
    h.refs = combo_items(a.ref_combo);
    h.plotted = combo_items(a.treat_combo);
    h.ref = a.ref_combo->currentText();
    h.status = a.lbl_status->text();
    h.source = a.lbl_run_source->text();
    h.controls = a.lbl_controls->text();
    for (const auto& [label, r] : a.results) h.labels.push_back(label);
    for (const auto& [label, s] : a.style_map) h.styled.push_back(label);
    h.method = method_line(a.session.method);
    for (const std::string& v : a.session.study.values) h.study += v + "|";
    h.ratio_reference = a.session.ratio_reference;
    h.combo = a.combo.has_value();
    h.ratios_df = a.ratios_df.has_value();
    h.models = a.session.models.has_value();
    for (int g = 0; g < a.fig->graphCount(); ++g) {
        QCPGraph* graph = a.fig->graph(g);
        QString points = graph->name();
        for (auto p = graph->data()->constBegin(); p != graph->data()->constEnd(); ++p)
            points += QString(" %1,%2").arg(p->key).arg(p->value);
        h.plot << points;
    }
    return h;
}

void compare_held(const Held& after, const Held& before) {
    QCOMPARE(after.summary, before.summary);
    QCOMPARE(after.comparison, before.comparison);
    QCOMPARE(after.ratios, before.ratios);
    QCOMPARE(after.refs, before.refs);
    QCOMPARE(after.plotted, before.plotted);
    QCOMPARE(after.ref, before.ref);
    QCOMPARE(after.status, before.status);
    QCOMPARE(after.source, before.source);
    QCOMPARE(after.controls, before.controls);
    QVERIFY(after.labels == before.labels);
    QVERIFY(after.styled == before.styled);
    QCOMPARE(after.method, before.method);
    QCOMPARE(after.study, before.study);
    QCOMPARE(after.ratio_reference, before.ratio_reference);
    QCOMPARE(after.combo, before.combo);
    QCOMPARE(after.ratios_df, before.ratios_df);
    QCOMPARE(after.models, before.models);
    QCOMPARE(after.plot, before.plot);
}

void choose(QComboBox* c, const QString& text) {
    const int i = c->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    c->setCurrentIndex(i);
}

// Presses Cancel on the first progress dialog that shows; `pressed` tells whether one did.
void cancel_when_shown(TovarinApp& app, bool& pressed) {
    auto* timer = new QTimer(&app);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [&app, &pressed, timer] {
        for (QProgressDialog* d : app.findChildren<QProgressDialog*>())
            if (d->isVisible())
                if (auto* b = d->findChild<QPushButton*>(); b && b->text() == "Cancel") {
                    b->click();
                    pressed = true;
                    timer->deleteLater();
                    return;
                }
    });
    timer->start();
}

}  // namespace

class TestAnalysisCancel : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { HandlerProgress::set_show_after_ms(1000); }

    void cancel_leaves_the_held_run_data() {
        QTest::addColumn<QString>("handler");
        QTest::newRow("analysis: 100 treatments x 2,000 resamples") << "analysis";
        QTest::newRow("analysis: one treatment x 100,000 resamples") << "one treatment";
        QTest::newRow("time course: 2 readings x 100 treatments") << "time course";
        QTest::newRow("all-pairs ratios") << "ratios";
        QTest::newRow("ratios' bootstrap of the joint models") << "bootstrap ratios";
        QTest::newRow("models") << "models";
    }
    void cancel_leaves_the_held_run() {
        QFETCH(QString, handler);
        QTemporaryDir dir;
        Harness h;
        TovarinApp& a = *h.app;
        // the held run: three treatments with their comparison, ratios to T000 and the plot
        h.load_csv(write_file(dir, "three.csv", treatments(3)));
        a.study_edits[static_cast<std::size_t>(StudyField::Substance)]->setText("held");
        const bool boot_ratios = handler == "bootstrap ratios";
        if (handler == "models" || boot_ratios) {
            choose(a.limits_combo, limits_label(LimitsMethod::Bootstrap));
            a.boot_resamples_entry->setText("2000");
        }
        QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
        // the ratios' resamples are drawn once per comparison: here by the cancelled press
        QVERIFY(click(a.tab_analyze, boot_ratios ? "Compute Comparisons" : "Compute Ratios"));
        a.render_plot();
        QCOMPARE(h.dialogs->messages(), 0);
        QCOMPARE(a.rat_tree->row_count() > 0, !boot_ratios);

        // the run to cancel, with another study and other choices
        if (handler == "analysis" || handler == "one treatment" || handler == "time course") {
            const bool one = handler == "one treatment", readings = handler == "time course";
            h.load_csv(write_file(dir, "next.csv", treatments(one ? 1 : 100, readings)));
            choose(a.limits_combo, limits_label(LimitsMethod::Bootstrap));
            a.boot_resamples_entry->setText(one ? "100000" : "2000");
        } else if (handler == "ratios") {
            choose(a.ref_combo, "All pairs");
        }
        a.study_edits[static_cast<std::size_t>(StudyField::Substance)]->setText("cancelled");
        const Held before = held(a);
        QVERIFY(!before.plot.isEmpty());
        HandlerProgress::set_show_after_ms(0);
        bool pressed = false;
        cancel_when_shown(a, pressed);
        if (handler == "ratios" || boot_ratios)
            QVERIFY(click(a.tab_analyze, "Compute Ratios"));
        else if (handler == "models")
            a.show_models();
        else
            QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
        QVERIFY(pressed);
        QCOMPARE(h.dialogs->messages(), 0);
        compare_held(held(a), before);
        if (QTest::currentTestFailed()) return;
        QVERIFY(!a.models_dialog);
        QVERIFY(!a.lbl_cancelled->isHidden());
        const QString what = handler == "ratios" || boot_ratios ? "Ratios"
                             : handler == "models"              ? "Models"
                                                                : "Analysis";
        QCOMPARE(a.lbl_cancelled->text(), what + " cancelled; nothing was changed.");
        for (QProgressDialog* d : a.findChildren<QProgressDialog*>()) QVERIFY(!d->isVisible());
        QVERIFY(!QApplication::overrideCursor());

        // the next run, not cancelled, is held and shown
        if (handler == "ratios") {
            QVERIFY(click(a.tab_analyze, "Compute Ratios"));
            QCOMPARE(a.session.ratio_reference, std::string("All pairs"));
            QCOMPARE(a.rat_tree->row_count(), 3 * 2);  // 3 pairs at LC50 and LC90
        } else if (boot_ratios) {
            QVERIFY(click(a.tab_analyze, "Compute Ratios"));
            QCOMPARE(a.rat_tree->row_count(), 2 * 2);  // 2 targets at LC50 and LC90
        } else if (handler == "models") {
            a.show_models();
            QVERIFY(a.session.models.has_value());
            QVERIFY(a.models_dialog);
        } else {
            a.boot_resamples_entry->setText("200");
            QVERIFY(click(a.tab_analyze, "Run Probit Analysis"));
            const std::size_t groups = handler == "one treatment" ? 1
                                       : handler == "time course" ? 200
                                                                  : 100;
            QCOMPARE(a.results.size(), groups);
            QCOMPARE(a.session.method.limits, LimitsMethod::Bootstrap);
            QCOMPARE(a.session.method.boot_resamples, 200);
            const StudyFields& study =
                handler == "time course" ? a.time_run->study : a.session.study;
            QCOMPARE(study.get(StudyField::Substance), std::string("cancelled"));
            QVERIFY(a.lbl_status->text().startsWith("Status: analysis completed."));
        }
        QCOMPARE(h.dialogs->messages(), 0);
        QVERIFY(a.lbl_cancelled->isHidden());
    }
};

QTEST_MAIN(TestAnalysisCancel)
#include "tst_analysis_cancel.moc"
