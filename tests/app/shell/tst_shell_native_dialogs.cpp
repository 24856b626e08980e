// The toolkit dialogs behind the Dialogs interface, answered by a driver that acts on
// whichever modal dialog is open.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "app/shell/dialogs.h"
#include "shell_test_support.h"

using namespace tovarin;
using namespace tovarin::shell_testing;

namespace {

// Closes any modal widget without accepting it.
void dismiss(QWidget* w) {
    if (auto* dlg = qobject_cast<QDialog*>(w))
        dlg->done(QDialog::Rejected);
    else
        w->close();
}

QString describe(const QWidget* w) {
    return QStringLiteral("%1 \"%2\"").arg(w->metaObject()->className(), w->windowTitle());
}

// Answers the modal dialogs as they open, one step per dialog, in turn. A step's `check`
// says what is wrong with its dialog (empty when nothing); its `answer` should close the
// dialog and is repeated every tick while the dialog stays open (a file dialog's folder view
// loads in the background). Whatever goes wrong (a dialog no step expects, one opened over
// the dialog being answered, one still open after `patience_ms`, a platform dialog with no
// widget) is recorded in `failures` and that dialog is closed, so a test never waits forever.
class Driver {
  public:
    struct Step {
        std::function<QString(QWidget*)> check;
        std::function<void(QWidget*)> answer;
    };
    QStringList failures;

    explicit Driver(QList<Step> steps, int patience_ms = 10000)
        : steps_(std::move(steps)), patience_ms_(patience_ms) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    bool done() const { return steps_.isEmpty(); }
    QString report() const { return failures.join(QStringLiteral("; ")); }

  private:
    void tick() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            if (QWindow* native = QGuiApplication::modalWindow()) {
                failures << QStringLiteral("a modal window without a widget: ") + native->title();
                native->close();
            }
            return;
        }
        if (w == current_) {
            if (since_.elapsed() > patience_ms_) {
                failures << describe(w) +
                                QStringLiteral(" still open after %1 ms").arg(patience_ms_);
                dismiss(w);
            } else {
                answer_(w);
            }
            return;
        }
        if (current_ && current_->isVisible()) {
            failures << describe(w) + QStringLiteral(" opened over ") + describe(current_);
            dismiss(w);
            return;
        }
        if (steps_.isEmpty()) {
            failures << QStringLiteral("unexpected ") + describe(w);
            dismiss(w);
            return;
        }
        const Step step = steps_.takeFirst();
        current_ = w;
        since_.start();
        answer_ = step.answer;
        if (const QString wrong = step.check(w); !wrong.isEmpty()) failures << wrong;
        answer_(w);
    }

    QList<Step> steps_;
    int patience_ms_;
    QTimer timer_;
    QPointer<QWidget> current_;  // null once that dialog is gone
    QElapsedTimer since_;
    std::function<void(QWidget*)> answer_;
};

// Types `path` as the file name and accepts; anything but a file dialog is dismissed.
std::function<void(QWidget*)> choose(const QString& path) {
    return [path](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (!dlg) return dismiss(w);
        if (auto* name = dlg->findChild<QLineEdit*>("fileNameEdit")) name->setText(path);
        QMetaObject::invokeMethod(dlg, "accept");  // protected in QFileDialog
    };
}

// Chooses the dialog's filter `filter` as a user would, then types `path` and accepts.
std::function<void(QWidget*)> choose_with_filter(int filter, const QString& path) {
    return [filter, path](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (!dlg) return dismiss(w);
        if (auto* types = dlg->findChild<QComboBox*>("fileTypeCombo")) {
            types->setCurrentIndex(filter);
            // what a click on an entry emits
            emit types->activated(filter);
            emit types->textActivated(types->itemText(filter));
        }
        if (auto* name = dlg->findChild<QLineEdit*>("fileNameEdit")) name->setText(path);
        QMetaObject::invokeMethod(dlg, "accept");
    };
}

QString expect_file_dialog(QWidget* w) {
    return qobject_cast<QFileDialog*>(w) ? QString()
                                         : QStringLiteral("not a file dialog: ") + describe(w);
}

}  // namespace

class NativeDialogs : public QObject {
    Q_OBJECT
    QWidget owner;
    std::unique_ptr<Dialogs> dialogs = make_native_dialogs(&owner);

  public:
    // The file dialogs remember folders in the user's settings: keep those of this process
    // apart from the user's and from other tests running at the same time.
    static void initMain() {
        limit_test_function_time();
        isolate_user_settings();
    }

  private slots:
    void message_boxes_carry_the_program_title() {
        struct Seen {
            QString title, text;
            QMessageBox::Icon icon;
        };
        QList<Seen> seen;
        const Driver::Step record{[&](QWidget* w) {
                                      auto* box = qobject_cast<QMessageBox*>(w);
                                      if (!box)
                                          return QStringLiteral("not a message box: ") +
                                                 describe(w);
                                      seen << Seen{box->windowTitle(), box->text(), box->icon()};
                                      return QString();
                                  },
                                  [](QWidget* w) {
                                      if (auto* box = qobject_cast<QMessageBox*>(w))
                                          box->accept();
                                      else
                                          dismiss(w);
                                  }};
        Driver driver({record, record, record});
        dialogs->error("Could not load CSV: boom");
        dialogs->warning("careful");
        dialogs->info("saved");
        QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.report()));
        QVERIFY(driver.done());
        QCOMPARE(seen.size(), 3);
        for (const Seen& s : seen) QCOMPARE(s.title, QStringLiteral("Tovarin"));
        QCOMPARE(seen[0].text, QStringLiteral("Could not load CSV: boom"));
        QCOMPARE(seen[0].icon, QMessageBox::Critical);
        QCOMPARE(seen[1].text, QStringLiteral("careful"));
        QCOMPARE(seen[1].icon, QMessageBox::Warning);
        QCOMPARE(seen[2].text, QStringLiteral("saved"));
        QCOMPARE(seen[2].icon, QMessageBox::Information);
    }

    void open_file_returns_the_choice_or_nothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath("data.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QStringList filters;
        Driver driver({{[&](QWidget* w) {
                            if (auto* dlg = qobject_cast<QFileDialog*>(w))
                                filters = dlg->nameFilters();
                            return expect_file_dialog(w);
                        },
                        choose(path)},
                       {expect_file_dialog, dismiss}});
        QCOMPARE(dialogs->open_file({{"CSV files", "*.csv"}, {"Excel files", "*.xlsx;*.xls"}}),
                 std::optional<QString>(path));
        QCOMPARE(filters, (QStringList{"CSV files (*.csv)", "Excel files (*.xlsx *.xls)"}));
        QCOMPARE(dialogs->open_file({{"CSV files", "*.csv"}}), std::nullopt);
        QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.report()));
        QVERIFY(driver.done());
    }

    // A standard user cannot write the program's folder, the working folder: the dialogs open
    // in Documents until a file is loaded, then in that file's folder.
    void file_dialogs_start_in_documents_then_in_the_loaded_files_folder() {
        QTemporaryDir home, data;
        QVERIFY(QDir(home.path()).mkdir("Documents"));
        const QString documents = QDir(home.path()).filePath("Documents");
        const QByteArray old_home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        const auto fresh = make_native_dialogs(&owner);
        qputenv("HOME", old_home);
        QStringList folders;
        const auto note = [&](QWidget* w) {
            if (auto* dlg = qobject_cast<QFileDialog*>(w))
                folders << dlg->directory().absolutePath();
            return expect_file_dialog(w);
        };
        Driver driver({{note, dismiss}, {note, dismiss}, {note, dismiss}, {note, dismiss}});
        QCOMPARE(fresh->open_file({{"CSV files", "*.csv"}}), std::nullopt);
        QCOMPARE(fresh->save_file(".csv", {{"CSV", "*.csv"}}), std::nullopt);
        fresh->start_in(data.path());
        QCOMPARE(fresh->open_file({{"CSV files", "*.csv"}}), std::nullopt);
        QCOMPARE(fresh->save_file(".pdf", {{"PDF", "*.pdf"}}), std::nullopt);
        QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.report()));
        QVERIFY(driver.done());
        QCOMPARE(folders, (QStringList{documents, documents, data.path(), data.path()}));
    }

    // A name typed without extension gets the default one.
    void save_file_adds_the_default_extension() {
        QTemporaryDir dir;
        Driver driver({{expect_file_dialog, choose(dir.filePath("table"))},
                       {expect_file_dialog, choose(dir.filePath("report.pdf"))},
                       {expect_file_dialog, dismiss}});
        QCOMPARE(dialogs->save_file(".csv", {{"CSV", "*.csv"}}),
                 std::optional<QString>(dir.filePath("table.csv")));
        QCOMPARE(dialogs->save_file(".pdf", {{"PDF", "*.pdf"}}),
                 std::optional<QString>(dir.filePath("report.pdf")));
        QCOMPARE(dialogs->save_file(".pdf", {{"PDF", "*.pdf"}}), std::nullopt);
        QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.report()));
        QVERIFY(driver.done());
    }

    // The save dialog offers the suggested name in the start folder; a name typed without an
    // extension takes the chosen filter's, the default one under a filter of every file.
    void save_file_offers_a_name_and_the_filters_extension() {
        QTemporaryDir dir;
        const QList<FileFilter> filters = {{"PNG", "*.png"},
                                           {"JPEG", "*.jpg"},
                                           {"TIFF", "*.tif;*.tiff"},
                                           {"PDF", "*.pdf"},
                                           {"All files", "*"}};
        const struct {
            int filter;
            const char* typed;
            const char* saved;
        } cases[] = {{0, "a", "a.png"}, {1, "b", "b.jpg"}, {2, "c", "c.tif"},
                     {3, "d", "d.pdf"}, {4, "e", "e.png"}, {1, "f.jpeg", "f.jpeg"}};
        QStringList offered;
        const auto note = [&](QWidget* w) {
            if (auto* dlg = qobject_cast<QFileDialog*>(w)) {
                auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
                offered << dlg->directory().absolutePath() + " " + (name ? name->text() : "?");
            }
            return expect_file_dialog(w);
        };
        QList<Driver::Step> steps;
        for (const auto& c : cases)
            steps.append({note, choose_with_filter(c.filter, dir.filePath(c.typed))});
        Driver driver(steps);
        dialogs->start_in(dir.path());
        for (const auto& c : cases) {
            dialogs->suggest_name("budworm_plot.png");
            QCOMPARE(dialogs->save_file(".png", filters).value_or("cancelled"),
                     dir.filePath(c.saved));
        }
        QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.report()));
        QCOMPARE(offered, QStringList(6, dir.path() + " budworm_plot.png"));
    }

    void filter_suffix_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("one pattern") << "JPEG (*.jpg)"
                                     << "jpg";
        QTest::newRow("first of two") << "TIFF (*.tif *.tiff)"
                                      << "tif";
        QTest::newRow("every file") << "All files (*)"
                                    << "png";
        QTest::newRow("no pattern") << ""
                                    << "png";
        QTest::newRow("a wildcard name") << "Any (*.*)"
                                         << "png";
    }
    void filter_suffix() {
        QFETCH(QString, filter);
        QFETCH(QString, suffix);
        QCOMPARE(tovarin::filter_suffix(filter, ".png"), suffix);
    }

    // A dialog nobody answers ends the wait with a failure instead of a hang.
    void driver_gives_up_on_an_unanswered_dialog() {
        Driver driver({{[](QWidget*) { return QString(); }, [](QWidget*) {}}}, 200);
        QElapsedTimer clock;
        clock.start();
        dialogs->info("nobody answers");
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(driver.failures.size(), 1);
        QVERIFY(driver.failures[0].contains(QStringLiteral("still open after 200 ms")));
    }
};

QTEST_MAIN(NativeDialogs)
#include "tst_shell_native_dialogs.moc"
