#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace platform {

// What the application asks of the desktop: open an address or a file, show a file in the
// file manager, sound the alert, and ask for the user's attention. Main thread only.
//
// Addresses come from outside (a setting, a web service's reply) and are opened only
// when their scheme is one a browser or mail program answers: a file, a script or a
// scheme some other desktop handler takes is never reached through them. The program's
// own files (its help, a preference pane it ships) are opened by path with openFile().
//
// Tests install a recording hook: while one is set, every request that would reach the
// desktop goes to it instead, so no test opens a browser or a file manager.
class Workspace
{
public:
    enum class RequestKind
    {
        OpenURL,
        OpenFile,
        SelectFile,
        Beep,
        RequestUserAttention,
    };
    struct Request
    {
        RequestKind kind;
        // The address, or the path; empty for a beep and an attention request.
        QString argument;
        // The window an attention request names (may be null).
        QWidget* window = nullptr;
    };
    // Answers what the request answers on the desktop (whether it was taken).
    using Hook = std::function<bool(const Request&)>;

    // Opens an address from outside the program (a setting, a user default) with the
    // desktop's handler for its scheme, only when isOpenableURL() accepts it. False,
    // asking nothing, for any other address; false when no handler took it.
    static bool openURL(const QUrl& url);
    // Whether openURL() opens the address: an http or https address with a host, or a
    // mailto address with a recipient.
    static bool isOpenableURL(const QUrl& url);
    // Opens an address that came from the network (a web service's reply, a link in a page
    // it served) only when it is an http or https address with a host. False, asking
    // nothing, for any other address.
    static bool openNetworkURL(const QUrl& url);
    // Opens the file or folder with the desktop's application for it: for the program's own
    // files and the items the user chose, never for a path taken from outside. False when
    // none took it.
    // A preference pane (a folder named "*.prefPane") goes to the preferences host,
    // vantrel-preferences, started on its own: the program VANTREL_PREFERENCES names, else
    // preferencesHostFor() the running program. False when it could not be started.
    static bool openFile(const QString& path);
    // The preferences host of a program whose executable (links resolved) and loaded core
    // libraries lie where given: the first executable file of vantrel-preferences beside
    // the executable, in Contents/MacOS of each application bundle that holds it (innermost
    // first), in the build tree's bin/ two folders above each core's folder; else the bare
    // name, for the search path.
    static QString preferencesHostFor(const QString& executable, const QStringList& coreFolders);
    // The preferences host openFile() starts for this program: VANTREL_PREFERENCES, else
    // preferencesHostFor() the running program.
    static QString preferencesHost();
    // Shows the item selected in the file manager (the session bus's file-manager service),
    // else opens the folder that holds it. False when neither worked.
    static bool selectFile(const QString& path);
    // The desktop's alert sound.
    static void beep();
    // Asks the desktop to draw the user's eye to the window (which may be null: the
    // application's active window).
    static void requestUserAttention(QWidget* window);

    // Replaces the desktop with the hook (an empty hook restores the desktop).
    static void setRecordingHook(Hook hook);

private:
    static bool showItemsOnBus(const QString& path);
};

} // namespace platform
