#pragma once
// File and message dialogs behind one small interface, so tests can answer them.
// Every message dialog is titled APP_TITLE.

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace tovarin {

struct FileFilter {
    QString name;     // "CSV files"
    QString pattern;  // "*.csv" or "*.xlsx;*.xls"
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // Open-file dialog; nothing when cancelled.
    virtual std::optional<QString> open_file(const QList<FileFilter>& filters) = 0;
    // Save-file dialog; a name without extension gets `default_ext` (".csv"). Nothing when
    // cancelled.
    virtual std::optional<QString> save_file(const QString& default_ext,
                                             const QList<FileFilter>& filters) = 0;
    virtual void error(const QString& text) = 0;
    virtual void warning(const QString& text) = 0;
    virtual void info(const QString& text) = 0;
    // The folder the file dialogs open in from now on: a loaded file's. Until it is given,
    // the native dialogs open in the user's Documents folder, never in the program's own.
    virtual void start_in(const QString& folder) { (void)folder; }
    // The file name the next save dialog offers ("budworm_summary.csv"), in that folder.
    virtual void suggest_name(const QString& file_name) { (void)file_name; }
};

// The extension a save dialog gives a name typed without one: the chosen filter's first
// ("JPEG (*.jpg)": "jpg"), or `default_ext` (".png" or "png") under a filter of every file.
QString filter_suffix(const QString& chosen_filter, const QString& default_ext);

// The default name of a saved file of the held results: the input's base name, then `what` and
// `extension` ("budworm.csv", "summary", ".csv": "budworm_summary.csv"); `what` and
// `extension` alone without an input name.
QString suggested_file_name(const QString& input_name, const QString& what,
                            const QString& extension);

// The toolkit's own dialogs, owned by `parent`.
std::unique_ptr<Dialogs> make_native_dialogs(QWidget* parent);

}  // namespace tovarin
