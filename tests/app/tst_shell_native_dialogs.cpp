// The toolkit dialogs behind the Dialogs interface, answered by a driver that acts on
// whichever modal dialog is open.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/dialogs.h"

using namespace tovarin;

namespace {

// Runs each step on the active modal dialog in turn, one step per dialog that appears.
class Driver {
  public:
    explicit Driver(QList<std::function<void(QWidget*)>> steps) : steps_(std::move(steps)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w == last_ || steps_.isEmpty()) return;
            last_ = w;
            steps_.takeFirst()(w);
        });
        timer_.start();
    }
    bool done() const { return steps_.isEmpty(); }

  private:
    QList<std::function<void(QWidget*)>> steps_;
    QTimer timer_;
    QPointer<QWidget> last_;  // null once that dialog is gone
};

// Types `path` as the file name and accepts, again every 50 ms until the dialog takes it
// (its folder view loads in the background).
void choose(QFileDialog* dlg, const QString& path) {
    auto* retry = new QTimer(dlg);
    retry->setInterval(50);
    QObject::connect(retry, &QTimer::timeout, dlg, [dlg, path] {
        if (auto* name = dlg->findChild<QLineEdit*>("fileNameEdit")) name->setText(path);
        QMetaObject::invokeMethod(dlg, "accept");
    });
    retry->start();
}

}  // namespace

class NativeDialogs : public QObject {
    Q_OBJECT
    QWidget owner;
    std::unique_ptr<Dialogs> dialogs = make_native_dialogs(&owner);

  private slots:
    void message_boxes_carry_the_program_title() {
        struct Seen {
            QString title, text;
            QMessageBox::Icon icon;
        };
        QList<Seen> seen;
        auto record = [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            seen << Seen{box->windowTitle(), box->text(), box->icon()};
            box->accept();
        };
        Driver driver({record, record, record});
        dialogs->error("Could not load CSV: boom");
        dialogs->warning("careful");
        dialogs->info("saved");
        QVERIFY(driver.done());
        QCOMPARE(seen.size(), 3);
        for (const Seen& s : seen) QCOMPARE(s.title, QStringLiteral("Tovarin"));
        QCOMPARE(seen[0].text, QStringLiteral("Could not load CSV: boom"));
        QCOMPARE(seen[0].icon, QMessageBox::Critical);
        QCOMPARE(seen[1].icon, QMessageBox::Warning);
        QCOMPARE(seen[2].icon, QMessageBox::Information);
    }

    void open_file_returns_the_choice_or_nothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath("data.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QStringList filters;
        Driver driver({[&](QWidget* w) {
                           auto* dlg = qobject_cast<QFileDialog*>(w);
                           QVERIFY(dlg);
                           filters = dlg->nameFilters();
                           choose(dlg, path);
                       },
                       [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }});
        QCOMPARE(dialogs->open_file({{"CSV files", "*.csv"}, {"Excel files", "*.xlsx;*.xls"}}),
                 std::optional<QString>(path));
        QCOMPARE(filters, (QStringList{"CSV files (*.csv)", "Excel files (*.xlsx *.xls)"}));
        QCOMPARE(dialogs->open_file({{"CSV files", "*.csv"}}), std::nullopt);
    }

    // A name typed without extension gets the default one.
    void save_file_adds_the_default_extension() {
        QTemporaryDir dir;
        auto type_name = [&](const QString& name) {
            return [&, name](QWidget* w) {
                auto* dlg = qobject_cast<QFileDialog*>(w);
                QVERIFY(dlg);
                choose(dlg, dir.filePath(name));
            };
        };
        Driver driver({type_name("table"), type_name("report.pdf")});
        QCOMPARE(dialogs->save_file(".csv", {{"CSV", "*.csv"}}),
                 std::optional<QString>(dir.filePath("table.csv")));
        QCOMPARE(dialogs->save_file(".pdf", {{"PDF", "*.pdf"}}),
                 std::optional<QString>(dir.filePath("report.pdf")));
    }
};

QTEST_MAIN(NativeDialogs)
#include "tst_shell_native_dialogs.moc"
