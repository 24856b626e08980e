#include "app/shell/app_identity.h"

#include <QGuiApplication>
#include <QString>

#include "common/app_constants.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tovarin {

void set_app_identity() {
    const QString id = QString::fromUtf8(APP_TITLE) + '.' + QString::fromUtf8(VERSION);
#ifdef _WIN32
    // Looked up at run time so an old shell without the call is simply skipped.
    using SetIdFn = HRESULT(WINAPI*)(PCWSTR);
    if (HMODULE shell = LoadLibraryW(L"shell32.dll")) {
        auto fn = reinterpret_cast<SetIdFn>(reinterpret_cast<void*>(
            GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")));
        if (fn) fn(reinterpret_cast<PCWSTR>(id.utf16()));
    }
#else
    Q_UNUSED(id);
    QGuiApplication::setDesktopFileName(
        QStringLiteral("org.tovarin.Tovarin"));  // its desktop entry
#endif
}

}  // namespace tovarin
