// The launcher's real message boxes: title, text, kind, buttons in Portuguese, the yes/no
// answer, the program's icon and a place in the middle of the screen.

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "dialogs.h"

using namespace launcher;

namespace {

struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QStringList button_texts;
    QPoint centre;
    QImage icon_image;
};

// Waits for the next message box, notes what it shows and presses `press` on it.
void answer_next_box(Seen* seen, QMessageBox::StandardButton press) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        timer->stop();
        timer->deleteLater();
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        for (QAbstractButton* button : box->buttons()) seen->buttons << box->standardButton(button);
        std::sort(seen->buttons.begin(), seen->buttons.end());
        for (QMessageBox::StandardButton b : seen->buttons)
            seen->button_texts << box->button(b)->text();
        seen->centre = box->frameGeometry().center();
        seen->icon_image = box->windowIcon().pixmap(256).toImage().convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
        if (QAbstractButton* button = box->button(press))
            button->click();
        else
            box->reject();
    });
    timer->start(10);
}

}  // namespace

class LauncherDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void shows_message_boxes_data();
    void shows_message_boxes();
};

void LauncherDialogsTest::shows_message_boxes_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("press");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("answer");
    using B = QMessageBox;
    QTest::newRow("error") << "error" << int(B::Ok) << int(B::Critical) << false;
    QTest::newRow("info") << "info" << int(B::Ok) << int(B::Information) << false;
    QTest::newRow("warning") << "warning" << int(B::Ok) << int(B::Warning) << false;
    QTest::newRow("question yes") << "question" << int(B::Yes) << int(B::Question) << true;
    QTest::newRow("question no") << "question" << int(B::No) << int(B::Question) << false;
}

void LauncherDialogsTest::shows_message_boxes() {
    QFETCH(QString, kind);
    QFETCH(int, press);
    QFETCH(int, icon);
    QFETCH(bool, answer);

    QWidget root;
    root.hide();
    const auto dialogs = make_qt_dialogs(&root);
    const QString text = QStringLiteral("Linha um\nLinha dois: ç ã é");

    Seen seen;
    answer_next_box(&seen, QMessageBox::StandardButton(press));
    bool answered = false;
    if (kind == "error") dialogs->error(text);
    if (kind == "info") dialogs->info(text);
    if (kind == "warning") dialogs->warning(text);
    if (kind == "question") answered = dialogs->ask_yes_no(text);

    QCOMPARE(seen.title, QString("Tovarin"));
    QCOMPARE(seen.text, text);
    QCOMPARE(int(seen.icon), icon);
    const QList<QMessageBox::StandardButton> buttons =
        kind == "question" ? QList{QMessageBox::Yes, QMessageBox::No} : QList{QMessageBox::Ok};
    auto sorted = buttons;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(seen.buttons, sorted);
    // Yes sorts before No.
    const QStringList texts = kind == "question" ? QStringList{"Sim", "Não"} : QStringList{"OK"};
    QCOMPARE(seen.button_texts, texts);
    QCOMPARE(answered, answer);

    const QPoint screen_centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((seen.centre - screen_centre).manhattanLength() <= 2,
             qPrintable(QString("box centre %1,%2, screen centre %3,%4")
                            .arg(seen.centre.x())
                            .arg(seen.centre.y())
                            .arg(screen_centre.x())
                            .arg(screen_centre.y())));
    // Compared premultiplied: a pixmap may hold the icon so, and the way back rounds.
    const QImage program_icon = QImage(QStringLiteral(TOVARIN_SOURCE_DIR "/assets/icon.png"))
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!program_icon.isNull());
    QCOMPARE(seen.icon_image, program_icon);
    QVERIFY(!root.isVisible());
}

QTEST_MAIN(LauncherDialogsTest)
#include "tst_launcher_dialogs.moc"
