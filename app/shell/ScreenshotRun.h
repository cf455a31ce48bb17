#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <optional>

class QTextStream;
class QWidget;
class VTRLPaneDescriptionFactory;
class VTRLPaneSelectionController;

// The developer option "--screenshots DIR [--keys K1,K2…] [PATH[=FILE]…]": the main
// window, started without the first-run assistant, the update and campaign checks and the
// session-bus service, shows each pane path in turn (opened on FILE when one is given) and
// a picture of the window is written to DIR/<path>.png once the panes have settled, with
// one JSON line per picture on standard output.
class ScreenshotRun
{
public:
    // What settles a picture: that long without a slide, queued search work or a shown
    // loading indicator, at most the time-out.
    static constexpr std::chrono::milliseconds kSettleTime{500};
    static constexpr std::chrono::milliseconds kSettleTimeout{15000};
    static constexpr int kWindowWidth = 1024;
    static constexpr int kWindowHeight = 768;

    struct Request
    {
        QString path;
        // The item's file (absolute); empty for none.
        QString file;
    };
    struct Options
    {
        QString directory;
        QStringList keys;
        // None: the default paths.
        QList<Request> requests;
    };

    // Whether the program's arguments ask for pictures.
    static bool isRequested(const QStringList& arguments);
    // The options of the arguments (the program's name first); none, with the reason, when
    // they are not well formed.
    static std::optional<Options> parseArguments(const QStringList& arguments, QString* error);
    // The four top-level paths, then the path of every member of a group pane whose
    // description has a registered class, in the order of the tree's flat list.
    static QStringList defaultPaths(const VTRLPaneDescriptionFactory& factory);

    // Shows each requested path through the switcher in the window and writes its picture;
    // one JSON line each: {"path", "item", "png", "width", "height", "pane", "keys"}.
    // Answers 0, or 1 when a picture could not be written.
    static int run(const Options& options, QWidget* window, VTRLPaneSelectionController* switcher,
                   QTextStream& out);

    // The whole option in the running application (QApplication made, pane classes
    // registered): starts the main window and runs; the exit status (2 for bad arguments).
    static int main(const QStringList& arguments);

    // A value as JSON text: URLs as their local paths, model objects as their URL's path,
    // lists and dictionaries as arrays and objects, nothing as null.
    static QJsonValue jsonValue(const QVariant& value);
};
