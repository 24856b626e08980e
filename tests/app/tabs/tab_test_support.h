#pragma once
// Test support for the Analysis, Export and Copy Citation tabs: dialogs answered by the test,
// a main window built at once (no start-up delays), and readers of the table widgets.

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <optional>
#include <utility>

#include "app/shell/dialogs.h"
#include "app/shell/tovarin_app.h"
#include "app/tabs/result_table.h"

namespace tovarin::testing {

struct SaveCall {
    QString default_ext;
    QList<FileFilter> filters;
    QString name = {};  // the file name offered
};

// Records every message and answers file dialogs from queues (empty queue = cancel).
class FakeDialogs : public Dialogs {
  public:
    // answers of the file dialogs, in order; none left (or a null text) means cancel
    QStringList open_answers;
    QStringList save_answers;
    QStringList errors, warnings, infos;
    QList<QList<FileFilter>> open_calls;
    QList<SaveCall> save_calls;

    std::optional<QString> open_file(const QList<FileFilter>& filters) override {
        open_calls << filters;
        return pop(open_answers);
    }
    std::optional<QString> save_file(const QString& default_ext,
                                     const QList<FileFilter>& filters) override {
        save_calls << SaveCall{default_ext, filters, std::exchange(next_name_, QString())};
        return pop(save_answers);
    }
    void suggest_name(const QString& file_name) override { next_name_ = file_name; }
    void error(const QString& text) override { errors << text; }
    void warning(const QString& text) override { warnings << text; }
    void info(const QString& text) override { infos << text; }

    int messages() const { return errors.size() + warnings.size() + infos.size(); }
    void clear_messages() {
        errors.clear();
        warnings.clear();
        infos.clear();
    }

  private:
    QString next_name_;
    static std::optional<QString> pop(QStringList& q) {
        if (q.isEmpty()) return std::nullopt;
        const QString v = q.takeFirst();
        if (v.isNull()) return std::nullopt;
        return v;
    }
};

// The main window, shown and filled as after start-up.
struct Harness {
    FakeDialogs* dialogs = nullptr;
    std::unique_ptr<TovarinApp> app;

    Harness() {
        auto d = std::make_unique<FakeDialogs>();
        dialogs = d.get();
        app = std::make_unique<TovarinApp>(std::move(d));
        if (app->init_timer) app->init_timer->stop();
        app->_init_ui();
    }

    // Loads a CSV file through the Template tab's "Open CSV..." handler.
    void load_csv(const QString& path) {
        dialogs->open_answers.push_back(path);
        app->open_csv();
    }
    void load_excel(const QString& path) {
        dialogs->open_answers.push_back(path);
        app->open_excel();
    }
};

inline QString fixture(const QString& name) {
    return QStringLiteral(TOVARIN_SOURCE_DIR "/tests/app/fixtures/") + name;
}

// Writes `text` to `dir`/`name` and returns the path.
inline QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(text);
    return path;
}

// Presses the button with the text `label` inside `root`; false when there is none.
inline bool click(QWidget* root, const QString& label) {
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (b->text() == label) {
            b->click();
            return true;
        }
    }
    return false;
}

inline QStringList row_texts(const QTreeWidget* t, int row) {
    QStringList out;
    const QTreeWidgetItem* item = t->topLevelItem(row);
    if (!item) return out;
    for (int c = 0; c < t->columnCount(); ++c) out << item->text(c);
    return out;
}

inline QList<QStringList> rows_of(const QTreeWidget* t) {
    QList<QStringList> out;
    for (int r = 0; r < t->topLevelItemCount(); ++r) out << row_texts(t, r);
    return out;
}

// The same of a result table, in the view's order.
inline QStringList row_texts(const ResultTable* t, int row) {
    QStringList out;
    if (row < 0 || row >= t->row_count()) return out;
    for (int c = 0; c < t->model()->columnCount(); ++c) out << t->text(row, c);
    return out;
}

inline QList<QStringList> rows_of(const ResultTable* t) {
    QList<QStringList> out;
    for (int r = 0; r < t->row_count(); ++r) out << row_texts(t, r);
    return out;
}

inline QStringList headings_of(const ResultTable* t) { return t->headings(); }

inline int alignment_of(const ResultTable* t, int row, int column) {
    return t->model()->index(row, column).data(Qt::TextAlignmentRole).toInt();
}

inline QStringList headings_of(const QTreeWidget* t) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) out << t->headerItem()->text(c);
    return out;
}

inline QStringList combo_items(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

}  // namespace tovarin::testing
