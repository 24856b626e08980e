// "Tovarin FILE" (and a file dropped on the program's icon) loads that file once the window is
// built, as "Open CSV..." / "Open Excel..." would; the file dialogs then open in its folder.
// The window opens centred in the screen's free area.

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "shell_test_support.h"

using namespace tovarin;
using namespace tovarin::shell_testing;

class ShellStartFile : public QObject {
    Q_OBJECT
  private slots:
    static void initMain() { limit_test_function_time(); }

    void a_file_named_at_start_is_loaded() {
        const QByteArray csv = "treatment,dose,n,dead\nA,1,20,2\nA,2,20,8\nA,4,20,15\n";
        const struct {
            const char* name;
            QByteArray bytes;
            int rows;           // loaded; -1: refused
            const char* error;  // the start of the error shown
        } cases[] = {
            {"ensaio ação 毒性.csv", csv, 3, ""},
            {"bioassay.txt", csv, 3, ""},  // no known extension: read as CSV
            {"broken.xlsx", "not a workbook", -1, "Could not load Excel: "},
            {"missing.csv", QByteArray(), -1, "Could not load CSV: "},
        };
        for (const auto& c : cases) {
            const QString name = QString::fromUtf8(c.name);
            QTemporaryDir data;
            const QString path =
                c.bytes.isNull() ? data.filePath(name) : Sandbox::put(data.path(), name, c.bytes);
            Sandbox box;
            auto* dialogs = new RecordingDialogs;
            TovarinApp app{std::unique_ptr<Dialogs>(dialogs)};
            app.start_file = path;
            app._init_ui();
            if (c.rows >= 0) {
                QVERIFY2(dialogs->errors.isEmpty(), qPrintable(dialogs->errors.join("; ")));
                QVERIFY2(app.df.has_value(), c.name);
                QCOMPARE(int(app.df->rows()), c.rows);
                QCOMPARE(app.tree->topLevelItemCount(), c.rows);
                QCOMPARE(QString::fromStdString(app.input_name), name);
                QCOMPARE(dialogs->start_folders, QStringList{data.path()});
            } else {
                QVERIFY2(!app.df.has_value(), c.name);
                QCOMPARE(dialogs->errors.size(), 1);
                QVERIFY2(dialogs->errors[0].startsWith(QString::fromUtf8(c.error)),
                         qPrintable(dialogs->errors[0]));
                QVERIFY(dialogs->start_folders.isEmpty());
            }
        }
    }

    // The example workbook lies in the program's folder, which the user may not write: loading
    // it leaves the dialogs where they were.
    void the_example_workbook_leaves_the_dialogs_folder() {
        Sandbox box;
        QVERIFY(QDir(box.base.path()).mkpath("assets"));
        QVERIFY(QFile::copy(QStringLiteral(TOVARIN_SOURCE_DIR "/assets/template_data.xlsx"),
                            QDir(box.base.path()).filePath("assets/template_data.xlsx")));
        auto* dialogs = new RecordingDialogs;
        TovarinApp app{std::unique_ptr<Dialogs>(dialogs)};
        app._init_ui();
        app.open_excel_template();
        QVERIFY2(app.df.has_value(), qPrintable(dialogs->errors.join("; ")));
        QVERIFY(dialogs->start_folders.isEmpty());
    }

    void the_window_opens_centred_in_the_free_area() {
        Sandbox box;
        TovarinApp app(std::make_unique<RecordingDialogs>());
        app._init_ui();
        const QRect area = app.screen()->availableGeometry();
        QCOMPARE(app.size(), QSize(1280, 900));
        QCOMPARE(app.frameGeometry().center(), area.center());
    }
};

QTEST_MAIN(ShellStartFile)
#include "tst_shell_start_file.moc"
