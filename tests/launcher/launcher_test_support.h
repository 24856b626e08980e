#pragma once
// Stand-ins shared by the launcher's tests: scripted dialogs, a recording system, files.

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include "dialogs.h"
#include "system.h"

namespace launcher_test {

// Dialogs that answer at once and keep a transcript ("error: ...", "info: ...").
class ScriptedDialogs : public launcher::Dialogs {
  public:
    bool answer_yes = false;
    QStringList transcript;

    void error(const QString& text) override { transcript << "error: " + text; }
    void info(const QString& text) override { transcript << "info: " + text; }
    void warning(const QString& text) override { transcript << "warning: " + text; }
    bool ask_yes_no(const QString& text) override {
        transcript << "question: " + text;
        return answer_yes;
    }
};

// A system whose answers are set by the test and whose calls are recorded.
class FakeSystem : public launcher::System {
  public:
    bool admin = false;
    bool elev_succeeds = false;
    QString start_error;  // empty: the start succeeds

    QStringList elevated;                       // targets passed to elev
    QList<std::pair<QString, QString>> starts;  // (target, working folder)

    bool is_admin() override { return admin; }
    bool elev(const QString& target) override {
        elevated << target;
        return elev_succeeds;
    }
    launcher::StartResult start(const QString& target, const QString& working_dir) override {
        starts.append({target, working_dir});
        return {start_error.isEmpty(), start_error};
    }
};

inline void write_file(const QString& path, const QByteArray& content, bool executable) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
    file.close();
    auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    if (executable) permissions |= QFile::ExeOwner | QFile::ExeUser;
    QVERIFY(file.setPermissions(permissions));
}

}  // namespace launcher_test
