// The main window's construction, start-up, tab frames, log and file drops.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/shell/icon_images.h"
#include "app/shell/keyboard_shortcuts.h"
#include "app/shell/resources.h"
#include "app/shell/splash.h"
#include "app/shell/themes.h"
#include "app/shell/tovarin_app.h"
#include "app/shell/window_fit.h"
#include "app/shell/window_tips.h"
#include "app/tabs/result_table.h"
#include "common/app_constants.h"
#include "io/formats.h"

namespace tovarin {

TovarinApp::TovarinApp(std::unique_ptr<Dialogs> dialogs)
    : dialogs_(dialogs ? std::move(dialogs) : make_native_dialogs(this)) {
    hide();
    setAcceptDrops(true);

    // window icon straight from the icon file; a missing or bad file leaves the default
    const QString ico = RES(QStringLiteral("icon.ico"));
    if (QFileInfo::exists(ico)) {
        const QIcon icon(ico);
        if (!icon.isNull()) setWindowIcon(icon);
    }

    icon_images = _load_icon_images();
    if (!icon_images.isEmpty()) {
        QIcon icon;
        for (const QImage& img : icon_images) icon.addPixmap(QPixmap::fromImage(img));
        setWindowIcon(icon);
        QApplication::setWindowIcon(icon);  // default of later windows
    }

    splash = new Splash(this, RES(QStringLiteral("splash.png")));
    connect(splash, &QObject::destroyed, this, [this] { splash = nullptr; });

    init_timer = new QTimer(this);
    init_timer->setTimerType(Qt::PreciseTimer);  // exactly 200 ms after the splash closes
    init_timer->setSingleShot(true);
    init_timer->setInterval(2600);
    connect(init_timer, &QTimer::timeout, this, [this] { _init_ui(); });
    init_timer->start();
}

TovarinApp::~TovarinApp() {
    delete splash;
    // the result tables read the held results, which go before the child widgets do
    for (ResultTable* t : {tox_tree, cmp_tree, rat_tree})
        if (t) t->clear();
}

void TovarinApp::_init_ui() {
    if (init_timer) init_timer->stop();
    if (notebook) return;  // already running
    show();
    setWindowTitle(QString::fromUtf8(APP_TITLE) + ' ' + QString::fromUtf8(VERSION));
    resize_to_fit_screen(this, QSize(1280, 900), true);
    _apply_light_theme();
    df.reset();
    results.clear();
    tox_df = DoseTable();
    style_map.clear();
    combo.reset();
    ratios_df.reset();
    _build_ui();
    _build_console_tab();
    bind_shortcuts(*this);
    set_window_tooltips(*this);
    if (!start_file.isEmpty()) load_chosen_file(start_file);
}

void TovarinApp::load_chosen_file(const QString& path) {
    // a name of no known format is read as the command line reads it, as CSV
    const auto format = input_format_of(path.toStdString());
    const InputKind& kind = format ? *format->kind : *kInputFormats[0].kind;
    if (_load_path(kind, path)) dialogs().start_in(QFileInfo(path).absolutePath());
}

void TovarinApp::_build_ui() {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 8, 8, 8);
    notebook = new QTabWidget(this);
    notebook->setObjectName(QStringLiteral("notebook"));
    lay->addWidget(notebook);

    auto frame = [this](const char* name, const char* text) {
        auto* w = new QWidget;
        w->setObjectName(QString::fromUtf8(name));
        w->setProperty(THEMED_FRAME_PROPERTY, true);
        notebook->addTab(w, QString::fromUtf8(text));
        return w;
    };
    tab_template = frame("tab_template", "Template");
    tab_analyze = frame("tab_analyze", "Analysis");
    tab_plot = frame("tab_plot", "Plot");
    tab_export = frame("tab_export", "Export");
    tab_citation = frame("tab_citation", "Copy Citation");
    tab_console = frame("tab_console", "Console");

    _build_template_tab();
    _build_analyze_tab();
    _build_plot_tab();
    _build_export_tab();
    _build_citation_tab();
    notebook->setCurrentIndex(0);
}

void TovarinApp::log(const QString& msg) {
    try {
        if (!console) return;
        console->moveCursor(QTextCursor::End);
        console->insertPlainText(msg + QLatin1Char('\n'));
        console->moveCursor(QTextCursor::End);
        console->verticalScrollBar()->setValue(console->verticalScrollBar()->maximum());
    } catch (...) {
        // the log never disturbs the caller
    }
}

namespace {

// The first dropped local file of a format the table knows, or an empty text.
QString droppable_file(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (input_format_of(path.toStdString())) return path;
    }
    return {};
}

}  // namespace

void TovarinApp::dragEnterEvent(QDragEnterEvent* e) {
    if (!droppable_file(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void TovarinApp::dropEvent(QDropEvent* e) {
    const QString path = droppable_file(e->mimeData());
    if (path.isEmpty()) return;
    e->acceptProposedAction();
    load_chosen_file(path);
}

}  // namespace tovarin
