// Long handlers of the Analysis tab: the busy cursor while they run, and a progress dialog
// once they pass the threshold, gone again when they return.

#include <QApplication>
#include <QComboBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <optional>

#include "app/shell/handler_progress.h"
#include "app/shell/tovarin_app.h"
#include "app/tabs/result_table.h"
#include "platform/progress.h"
#include "tests/app/tabs/tab_test_support.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

// Three treatments of adequate probit data.
QByteArray three_treatments() {
    QByteArray out = "treatment,dose,n,dead\n";
    const char* rows[] = {"1,30,2", "2,30,7", "4,30,14", "8,30,23", "16,30,28", "32,30,30"};
    for (const char* label : {"A", "B", "C"})
        for (const char* r : rows) out += QByteArray(label) + "," + r + "\n";
    return out;
}

// What the window looked like the first time events were processed after the handler began.
struct Seen {
    std::optional<QString> dialog_title;
    std::optional<Qt::CursorShape> cursor;
};

}  // namespace

class TestHandlerProgress : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { HandlerProgress::set_show_after_ms(1000); }

    void dialog_past_threshold_data() {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<qint64>("show_after_ms");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("analysis, past threshold") << "analysis" << qint64(0) << true;
        QTest::newRow("analysis, within threshold") << "analysis" << qint64(1000000) << false;
        QTest::newRow("all-pairs ratios, past threshold") << "ratios" << qint64(0) << true;
        QTest::newRow("all-pairs ratios, within threshold") << "ratios" << qint64(1000000) << false;
    }
    void dialog_past_threshold() {
        QFETCH(QString, handler);
        QFETCH(qint64, show_after_ms);
        QFETCH(bool, dialog);
        QTemporaryDir dir;
        Harness h;
        h.load_csv(write_file(dir, "three.csv", three_treatments()));
        TovarinApp& app = *h.app;
        if (handler == "ratios") {
            app.run_analysis();
            app.ref_combo->setCurrentIndex(app.ref_combo->findText("All pairs"));
        }
        QCOMPARE(h.dialogs->errors, QStringList());

        HandlerProgress::set_show_after_ms(show_after_ms);
        Seen seen;
        // fires inside the handler when the dialog repaints, else only after it returned
        QTimer::singleShot(0, this, [&] {
            for (QProgressDialog* d : app.findChildren<QProgressDialog*>())
                if (d->isVisible()) seen.dialog_title = d->windowTitle();
            if (const QCursor* c = QApplication::overrideCursor()) seen.cursor = c->shape();
        });
        if (handler == "ratios")
            app.compute_ratios();
        else
            app.run_analysis();
        QCoreApplication::processEvents();

        QCOMPARE(h.dialogs->errors, QStringList());
        QVERIFY(app.rat_tree->row_count() > 0 || handler == "analysis");
        if (dialog) {
            QCOMPARE(seen.dialog_title, std::optional<QString>("Tovarin"));
            QCOMPARE(seen.cursor, std::optional<Qt::CursorShape>(Qt::WaitCursor));
        } else {
            QCOMPARE(seen.dialog_title, std::nullopt);
        }
        // after the handler: no dialog left and the normal cursor back
        for (QProgressDialog* d : app.findChildren<QProgressDialog*>()) QVERIFY(!d->isVisible());
        QVERIFY(!QApplication::overrideCursor());
    }

    // The dialog that stands over a long run stays while its tables are filled.
    void dialog_covers_the_table_filling_data() {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("reference");
        QTest::newRow("analysis") << "analysis"
                                  << "A";
        // the engine reports no step for one reference: the filling must
        QTest::newRow("ratios to one reference") << "ratios"
                                                 << "A";
        QTest::newRow("all-pairs ratios") << "ratios"
                                          << "All pairs";
    }
    void dialog_covers_the_table_filling() {
        QFETCH(QString, handler);
        QFETCH(QString, reference);
        QTemporaryDir dir;
        Harness h;
        h.load_csv(write_file(dir, "three.csv", three_treatments()));
        TovarinApp& app = *h.app;
        app.run_analysis();
        app.ref_combo->setCurrentIndex(app.ref_combo->findText(reference));
        HandlerProgress::set_show_after_ms(0);
        ResultTable* table = handler == "ratios" ? app.rat_tree : app.tox_tree;
        std::optional<bool> shown;
        connect(table->model(), &QAbstractItemModel::modelReset, this, [&] {
            shown = false;
            for (QProgressDialog* d : app.findChildren<QProgressDialog*>())
                if (d->isVisible()) shown = true;
        });
        if (handler == "ratios")
            app.compute_ratios();
        else
            app.run_analysis();
        QCOMPARE(h.dialogs->errors, QStringList());
        QCOMPARE(shown, std::optional<bool>(true));
        QVERIFY(table->row_count() > 0);
    }

    // Cancel, Escape and the dialog's close button: under a cancellable dialog each makes the
    // next report throw RunCancelled; under either the dialog stays up and modal until the
    // handler returns, so no click can reach the window in between.
    void cancel_asks_and_the_dialog_stays_data() {
        QTest::addColumn<bool>("cancellable");
        QTest::addColumn<QString>("action");
        for (bool cancellable : {true, false})
            for (const char* action : {"button", "Escape", "close"})
                QTest::newRow(QString("%1, %2")
                                  .arg(cancellable ? "cancellable" : "no Cancel", action)
                                  .toUtf8())
                    << cancellable << QString(action);
    }
    void cancel_asks_and_the_dialog_stays() {
        QFETCH(bool, cancellable);
        QFETCH(QString, action);
        QWidget window;
        window.show();
        HandlerProgress::set_show_after_ms(0);
        HandlerProgress progress(
            &window, "Fitting treatments…",
            cancellable ? HandlerProgress::Cancel::Yes : HandlerProgress::Cancel::No);
        const Progress report = progress.callback();
        report(1, 4);
        QProgressDialog* dialog = window.findChild<QProgressDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->findChild<QPushButton*>() != nullptr, cancellable);
        if (action == "button") {
            if (cancellable) dialog->findChild<QPushButton*>()->click();
        } else if (action == "Escape") {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            QVERIFY(!dialog->close());
        }
        QVERIFY(dialog->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), dialog);
        QCOMPARE(progress.cancelled(), cancellable);
        bool thrown = false;
        try {
            report(2, 4);
        } catch (const RunCancelled&) {
            thrown = true;
        }
        QCOMPARE(thrown, cancellable);
        QVERIFY(dialog->isVisible());
        if (cancellable) QCOMPARE(dialog->labelText(), QString::fromUtf8("Cancelling\u2026"));
        // once the engine has returned, a report no longer throws
        progress.settle();
        report(4, 4);
        progress.report(4, 4);
    }

    void failed_run_gives_the_cursor_back() {
        QTemporaryDir dir;
        Harness h;
        h.load_csv(write_file(dir, "none.csv", "treatment,dose,n,dead\nA,x,y,z\n"));
        HandlerProgress::set_show_after_ms(0);
        h.app->run_analysis();
        QCOMPARE(h.dialogs->errors.size(), 1);
        QVERIFY(!QApplication::overrideCursor());
    }
};

QTEST_MAIN(TestHandlerProgress)
#include "tst_handler_progress.moc"
