// The toolkit's own file and message dialogs behind the Dialogs interface.

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>

#include "app/shell/dialogs.h"
#include "common/app_constants.h"

namespace tovarin {
namespace {

// "CSV files (*.csv)"; patterns separated by ';' become the dialog's blank-separated list.
QString filter_text(const QList<FileFilter>& filters) {
    QStringList parts;
    for (const FileFilter& f : filters) {
        QString pattern = f.pattern;
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        parts << f.name + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return parts.join(QStringLiteral(";;"));
}

}  // namespace

QString filter_suffix(const QString& chosen_filter, const QString& default_ext) {
    QString fallback = default_ext;
    if (fallback.startsWith(QLatin1Char('.'))) fallback.remove(0, 1);
    const qsizetype open = chosen_filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = chosen_filter.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open) return fallback;
    const QStringList patterns =
        chosen_filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& p : patterns)
        if (p.startsWith(QLatin1String("*.")) && p.size() > 2 && p.indexOf(QLatin1Char('*'), 1) < 0)
            return p.mid(2);
    return fallback;
}

QString suggested_file_name(const QString& input_name, const QString& what,
                            const QString& extension) {
    const QString base = QFileInfo(input_name).completeBaseName();
    return (base.isEmpty() ? what : base + QLatin1Char('_') + what) + extension;
}

namespace {

class NativeDialogs : public Dialogs {
  public:
    explicit NativeDialogs(QWidget* parent) : parent_(parent) {
        folder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder_.isEmpty())
            folder_ = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    }

    void start_in(const QString& folder) override { folder_ = folder; }
    void suggest_name(const QString& file_name) override { name_ = file_name; }

    std::optional<QString> open_file(const QList<FileFilter>& filters) override {
        const QString path =
            QFileDialog::getOpenFileName(parent_, QString(), folder_, filter_text(filters));
        if (path.isEmpty()) return std::nullopt;
        return path;
    }

    std::optional<QString> save_file(const QString& default_ext,
                                     const QList<FileFilter>& filters) override {
        QFileDialog dlg(parent_, QString(), folder_, filter_text(filters));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        if (!name_.isEmpty()) dlg.selectFile(QDir(folder_).filePath(name_));
        name_.clear();
        // a name typed without an extension takes the chosen filter's
        dlg.setDefaultSuffix(filter_suffix(dlg.selectedNameFilter(), default_ext));
        QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg,
                         [&dlg, default_ext](const QString& chosen) {
                             dlg.setDefaultSuffix(filter_suffix(chosen, default_ext));
                         });
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
        QString path = dlg.selectedFiles().constFirst();
        if (path.isEmpty()) return std::nullopt;
        const QString suffix = filter_suffix(dlg.selectedNameFilter(), default_ext);
        // Some platform dialogs hand back the name as typed: add the extension here and ask
        // before replacing a file the dialog itself has not asked about.
        if (QFileInfo(path).suffix().isEmpty() && !suffix.isEmpty()) {
            path += QLatin1Char('.') + suffix;
            if (QFileInfo::exists(path) &&
                QMessageBox::question(
                    parent_, QString::fromUtf8(APP_TITLE),
                    QStringLiteral("%1 already exists.\nDo you want to replace it?")
                        .arg(QFileInfo(path).fileName())) != QMessageBox::Yes)
                return std::nullopt;
        }
        return path;
    }

    void error(const QString& text) override {
        QMessageBox::critical(parent_, QString::fromUtf8(APP_TITLE), text);
    }
    void warning(const QString& text) override {
        QMessageBox::warning(parent_, QString::fromUtf8(APP_TITLE), text);
    }
    void info(const QString& text) override {
        QMessageBox::information(parent_, QString::fromUtf8(APP_TITLE), text);
    }

  private:
    QPointer<QWidget> parent_;
    QString folder_;
    QString name_;  // offered by the next save dialog
};

}  // namespace

std::unique_ptr<Dialogs> make_native_dialogs(QWidget* parent) {
    return std::make_unique<NativeDialogs>(parent);
}

}  // namespace tovarin
