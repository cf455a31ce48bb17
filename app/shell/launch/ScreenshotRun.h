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
// one JSON line per picture on standard output. A path asked for again is written to
// DIR/<path>-2.png, DIR/<path>-3.png and so on. The path "preferences:<nib name>" is the
// preferences window opened on that pane, written to DIR/preferences-<nib name>.png; its
// line names the pane's class and its keys are the pane's. The path "setup:<n>" pictures the
// first-run assistant's panel built on the n-th page (from 1) of a first run, without showing it.
//
// Nobody answers a question during a run: every dialog and open panel a pane opens is
// cancelled at once (the item's line says which), and a modal window that came some other
// way is closed when the item has taken the picture time-out; an item that has still not
// ended after twice that stops the run with status 1.
class ScreenshotRun
{
public:
    // What settles a picture: that long without a slide, queued search work or a shown
    // loading indicator, at most the time-out.
    static constexpr std::chrono::milliseconds kSettleTime{500};
    static constexpr std::chrono::milliseconds kSettleTimeout{15000};
    // The most an item may take, from showing its pane to its picture.
    static constexpr std::chrono::milliseconds kPictureTimeout{20000};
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
        // The bound of each item (tests shorten it).
        std::chrono::milliseconds pictureTimeout = kPictureTimeout;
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
    // one JSON line each: {"path", "item", "png", "width", "height", "pane", "keys", "note",
    // "error"}: "note" says what was cancelled or closed (null when nothing was), "error" why
    // there is no picture (null when there is one). A path that names no pane of the tree
    // gets no picture. Answers 0, or 1 when a path named no pane or a picture could not be
    // written. Every dialog and open-panel test answer is taken for the run and removed
    // afterwards.
    static int run(const Options& options, QWidget* window, VTRLPaneSelectionController* switcher,
                   QTextStream& out);
    // The picture's file name for the n-th request (from 1) of the path.
    static QString pictureName(const QString& path, int occurrence);

    // The whole option in the running application (QApplication made, pane classes
    // registered): starts the main window and runs; the exit status (2 for bad arguments).
    static int main(const QStringList& arguments);

    // A value as JSON text: URLs as their local paths, model objects as their URL's path,
    // lists and dictionaries as arrays and objects, nothing as null.
    static QJsonValue jsonValue(const QVariant& value);
};
