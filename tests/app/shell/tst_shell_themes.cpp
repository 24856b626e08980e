// The light and dark colour sets: which widget kinds they reach and which keep the
// toolkit's colours.

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/shell/splash.h"
#include "shell_test_support.h"

using namespace tovarin;
using namespace tovarin::shell_testing;

namespace {

struct Colours {
    QColor bg, fg, table_bg, table_fg;
};
const Colours kLight{QColor("#f7f9fc"), QColor("#121212"), QColor("#ffffff"), QColor("#121212")};
const Colours kDark{QColor("#0f172a"), QColor("#e5e7eb"), QColor("#0b1222"), QColor("#e5e7eb")};

QPalette polished(QWidget* w) {
    QApplication::processEvents();
    w->ensurePolished();
    return w->palette();
}

// The colour at (x, y) of the widget as drawn, also when it is not on screen.
QColor pixel_at(QWidget* w, int x, int y) {
    QApplication::processEvents();
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    w->render(&img);
    return QColor(img.pixel(x, y));
}

// The colour in the middle of a check or radio button's mark, the button unticked.
QColor mark_field(QAbstractButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
    const QRect r = b->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &opt, b);
    return pixel_at(b, r.center().x(), r.center().y());
}

}  // namespace

class ShellThemes : public QObject {
    Q_OBJECT

    Started s;
    Sandbox box;
    QList<QWidget*> themed;     // background and text of the set
    QList<QWidget*> untouched;  // toolkit colours in both themes
    QLabel* own_colour = nullptr;

    void check(const Colours& c, const char* which) {
        TovarinApp& app = *s.app;
        const QByteArray where(which);
        QCOMPARE(polished(&app).color(QPalette::Window), c.bg);
        const QImage shot = app.grab().toImage();
        QCOMPARE(QColor(shot.pixel(3, 3)), c.bg);  // the 8 px around the tab bar
        const QImage page = app.tab_template->grab().toImage();
        QCOMPARE(QColor(page.pixel(page.width() - 4, 12)), c.bg);  // beside the buttons

        for (QWidget* w : themed) {
            const QPalette p = polished(w);
            const QByteArray what = where + ' ' + w->metaObject()->className();
            QVERIFY2(p.color(QPalette::Window) == c.bg, what);
            QVERIFY2(p.color(QPalette::Button) == c.bg, what);
            QVERIFY2(p.color(QPalette::WindowText) == c.fg, what);
            QVERIFY2(p.color(QPalette::ButtonText) == c.fg, what);
        }
        const QPalette table = polished(app.tree);
        QCOMPARE(table.color(QPalette::Base), c.table_bg);
        QCOMPARE(table.color(QPalette::Window), c.table_bg);
        QCOMPARE(table.color(QPalette::Text), c.table_fg);
        const QPalette heading = polished(app.tree->header());
        QCOMPARE(heading.color(QPalette::Button), c.bg);
        QCOMPARE(heading.color(QPalette::ButtonText), c.fg);

        for (QWidget* w : untouched) {
            const QPalette p = polished(w);
            const QPalette def = QApplication::palette(w);
            const QByteArray what =
                where + ' ' + w->metaObject()->className() + ' ' + w->objectName().toUtf8();
            for (auto role : {QPalette::Base, QPalette::Text, QPalette::Window,
                              QPalette::WindowText, QPalette::Button, QPalette::ButtonText})
                QVERIFY2(p.color(role) == def.color(role), what);
        }
        QCOMPARE(polished(own_colour).color(QPalette::WindowText), QColor("#1b5e20"));
        if (app.lbl_interpretation)
            QCOMPARE(polished(app.lbl_interpretation).color(QPalette::WindowText),
                     QColor("#1b5e20"));
    }

  private slots:
    void initTestCase() {
        TovarinApp& app = *s.app;
        // one widget of each kind inside a tab, as the tab builders make them
        auto* host = new QFrame(app.tab_citation);
        host->setObjectName("probe_frame");
        auto* lay = new QVBoxLayout(host);
        auto* group = new QGroupBox("Group", host);
        auto* label = new QLabel("label", host);
        auto* button = new QPushButton("button", host);
        auto* check = new QCheckBox("check", host);
        auto* radio = new QRadioButton("radio", host);
        auto* combo = new QComboBox(host);
        combo->addItem("item");
        auto* line = new QLineEdit(host);
        line->setObjectName("lcx_entry");
        auto* spin = new QSpinBox(host);
        auto* dspin = new QDoubleSpinBox(host);
        auto* text = new QTextEdit(host);
        own_colour = new QLabel("interpretation", host);
        own_colour->setObjectName("lbl_interpretation");
        for (QWidget* w : QList<QWidget*>{group, label, button, check, radio, combo, line, spin,
                                          dspin, text, own_colour})
            lay->addWidget(w);
        themed = {host,        group, label, button, check, radio, combo, app.notebook->tabBar(),
                  app.notebook};
        untouched = {line, spin, dspin, text, app.console};
        // help windows and the splash are outside the themed area
        app.show_information();
        app.show_instructions();
        for (auto* area : app.findChildren<QPlainTextEdit*>())
            if (area != app.console) untouched << area;
        QCOMPARE(untouched.size(), 7);
        QVERIFY(app.splash);
        untouched << app.splash << app.splash->message;
        if (app.lcx_entry) untouched << app.lcx_entry;
    }

    void light_at_start() {
        auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
        QVERIFY(style);
        QCOMPARE(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
        QCOMPARE(s.app->theme_var(), QStringLiteral("Light"));
        check(kLight, "light");
    }

    void dark_then_light_again() {
        s.app->set_theme_var("Dark");
        QCOMPARE(s.app->theme_var(), QStringLiteral("Dark"));
        check(kDark, "dark");
        // kept for a look at the dark window
        QDir().mkpath(TOVARIN_BINARY_DIR "/artifacts");
        s.app->grab().save(TOVARIN_BINARY_DIR "/artifacts/tovarin_dark_offscreen.png");
        s.app->set_theme_var("Light");
        check(kLight, "light again");
    }

    // Every write applies its colours, also a write of the value already held.
    void same_value_applies_again() {
        TovarinApp& app = *s.app;
        app.setStyleSheet(QString());
        QCOMPARE(polished(app.tree).color(QPalette::Base),
                 QApplication::palette(app.tree).color(QPalette::Base));
        app.set_theme_var("Light");
        check(kLight, "light rewritten");
    }

    // Choosing in the selector (also the shown value) is a write.
    void selector_choice_switches() {
        QComboBox* combo = s.app->theme_combo;
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), QStringLiteral("Light"));
        QCOMPARE(combo->itemText(1), QStringLiteral("Dark"));
        QVERIFY(!combo->isEditable());
        combo->setCurrentIndex(1);
        emit combo->activated(1);
        check(kDark, "chosen dark");
        s.app->setStyleSheet(QString());
        emit combo->activated(1);
        check(kDark, "dark chosen again");
        combo->setCurrentIndex(0);
        emit combo->activated(0);
        check(kLight, "chosen light");
    }

    void table_scroll_bars_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "Light";
        QTest::newRow("dark") << "Dark";
    }
    // The scroll bars of a table take the table's background, in both themes; those of a text
    // area keep the toolkit's colours.
    void table_scroll_bars() {
        QFETCH(QString, theme);
        TovarinApp& app = *s.app;
        // a small table of its own in a tab, so that both scroll bars show
        auto* table = app.tab_citation->findChild<QTreeWidget*>("probe_table");
        if (!table) {
            table = new QTreeWidget(app.tab_citation);
            table->setObjectName("probe_table");
            table->setColumnCount(6);
            for (int c = 0; c < 6; ++c) table->setColumnWidth(c, 160);
            for (int r = 0; r < 40; ++r)
                table->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::number(r)}));
            table->setGeometry(0, 300, 300, 160);
            table->show();
        }
        app.notebook->setCurrentWidget(app.tab_citation);
        app.set_theme_var(theme);
        const QColor table_bg = theme == "Dark" ? kDark.table_bg : kLight.table_bg;
        QScrollBar* h = table->horizontalScrollBar();
        QScrollBar* v = table->verticalScrollBar();
        QTRY_VERIFY(h->isVisible() && v->isVisible());
        // beyond the handle, which stands at the start
        QCOMPARE(pixel_at(h, h->width() - 3, h->height() / 2), table_bg);
        QCOMPARE(pixel_at(v, v->width() / 2, v->height() - 3), table_bg);
        QScrollBar* text_bar = app.console->verticalScrollBar();
        QVERIFY(pixel_at(text_bar, text_bar->width() / 2, text_bar->height() / 2) != table_bg);
        app.notebook->setCurrentIndex(0);
        app.set_theme_var("Light");
    }

    // The list that drops down from a selector reads in the selector's colours.
    void selector_list_colours() {
        TovarinApp& app = *s.app;
        for (const auto& [theme, c] : {std::pair{"Dark", kDark}, std::pair{"Light", kLight}}) {
            app.set_theme_var(theme);
            QComboBox* combo = app.theme_combo;
            QAbstractItemView* list = combo->view();
            const QPalette p = polished(list);
            QVERIFY2(p.color(QPalette::Base) == c.bg, theme);
            QVERIFY2(p.color(QPalette::Text) == c.fg, theme);
            combo->showPopup();
            QTRY_VERIFY(list->isVisible());
            QWidget* rows = list->viewport();
            const QColor bottom = pixel_at(rows, rows->width() - 3, rows->height() - 2);
            combo->hidePopup();
            QVERIFY2(bottom == c.bg, theme);
        }
    }

    // Check and radio marks keep the toolkit's white field in both themes, as the themes
    // colour only the buttons' background and text.
    void button_marks_keep_toolkit_colours() {
        TovarinApp& app = *s.app;
        auto* check = new QCheckBox("probe check", app.tab_citation);
        auto* radio = new QRadioButton("probe radio", app.tab_citation);
        check->setGeometry(0, 300, 160, 30);
        radio->setGeometry(0, 340, 160, 30);
        check->show();
        radio->show();
        app.notebook->setCurrentWidget(app.tab_citation);
        const QColor field = QApplication::palette().color(QPalette::Base);
        for (const char* theme : {"Dark", "Light"}) {
            app.set_theme_var(theme);
            QVERIFY2(mark_field(check) == field, theme);
            QVERIFY2(mark_field(radio) == field, theme);
        }
        delete check;
        delete radio;
        app.notebook->setCurrentIndex(0);
    }

    // Inside its outline a labelled frame shows the theme's background, like the frames and
    // labels in it.
    void labelled_frame_inside() {
        TovarinApp& app = *s.app;
        app.notebook->setCurrentWidget(app.tab_analyze);
        QGroupBox* box = nullptr;
        for (auto* g : app.tab_analyze->findChildren<QGroupBox*>())
            if (g->title() == "Model Comparison") box = g;
        QVERIFY(box);
        for (const auto& [theme, c] : {std::pair{"Dark", kDark}, std::pair{"Light", kLight}}) {
            app.set_theme_var(theme);
            QTRY_VERIFY(box->isVisible());
            QVERIFY2(pixel_at(box, box->width() - 20, box->height() - 8) == c.bg, theme);
        }
        app.notebook->setCurrentIndex(0);
    }
};

QTEST_MAIN(ShellThemes)
#include "tst_shell_themes.moc"
