/*
 * Finds the bundle through the address of a function inside this very library, and reads texts
 * from it.
 */
#include "core/support/CoreBundle.h"

#include <QFileInfo>

#include <dlfcn.h>

platform::Bundle VTRLCoreBundle()
{
    static const platform::Bundle bundle = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&VTRLCoreBundle), &info) == 0 || !info.dli_fname)
            return platform::Bundle();
        // Symbolic links are resolved first, so the folder is that of the real library file.
        const QString library = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
        return platform::Bundle::atPath(QFileInfo(library).absolutePath());
    }();
    return bundle;
}

QString VTRLCoreLocalizedString(const QString& key)
{
    return VTRLCoreBundle().localizedString(key);
}
