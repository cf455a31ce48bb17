/*
 * Starts the application for pictures only, shows the requested panes one after another, waits for
 * each to come to rest and writes a PNG and a line of JSON for it. parseArguments() makes the
 * options, main() does the start-up, and run() loops over the requests with separate branches for
 * preference panes, assistant pages and ordinary panes. Dialogs and open panels are cancelled
 * automatically, and a timer bounds each ordinary pane, so nobody has to be at the screen. A
 * failed item makes the exit status 1 and the loop goes on, unless the item exceeds its last
 * bound, which ends the process.
 */
#include "app/shell/launch/ScreenshotRun.h"

#include "app/dialogs/VTRLDialog.h"
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/preferences/OBPreferencePane.h"
#include "app/preferences/OBPreferenceWindowController.h"
#include "app/services/setup/VTRLSetupController.h"
#include "app/shell/launch/MainNib.h"
#include "app/shell/launch/VTRLAppDelegate.h"
#include "app/shell/launch/VTRLMainAppController.h"
#include "app/shell/model/VTRLPaneDescriptionFactory.h"
#include "app/shell/model/VTRLPaneDescriptionGroup.h"
#include "app/shell/pane/VTRLPaneController.h"
#include "app/shell/pane/VTRLPaneHostingPaneController.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "app/shell/window/VTRLMainWindow.h"
#include "core/model/VTRLModelObject.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "platform/widgets/ScreenshotWriter.h"
#include "platform/widgets/VTRLOpenPanel.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGraphicsEffect>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const QString kOption = QStringLiteral("--screenshots");
const QString kKeysOption = QStringLiteral("--keys");
// A path naming the preferences window on the pane of a nib name.
const QString kPreferencesPrefix = QStringLiteral("preferences:");

// The member shown for a path: the group pane's member when the shown pane is a group
// pane and the path names a member, else the shown pane.
VTRLPaneController* shownPane(VTRLPaneSelectionController* switcher, const QString& path)
{
    VTRLPaneController* active = switcher->activePaneController();
    auto* group = dynamic_cast<VTRLPaneHostingPaneController*>(active);
    // The dot decides: "a" reports the group pane itself, "a.b" the member it shows. The result
    // may be null, which the caller allows for.
    if (group && path.contains(QLatin1Char('.')))
        return group->activePaneController();
    return active;
}

bool settled(QWidget* window, VTRLPaneSelectionController* switcher)
{
    if (switcher->isSliding())
        return false;
    VTRLPaneController* active = switcher->activePaneController();
    // An effect still set on the view would be drawn into the picture.
    if (active && active->view() && active->view()->graphicsEffect())
        return false;
    // A group that still holds a previous member has not finished changing to the new one.
    if (auto* group = dynamic_cast<VTRLPaneHostingPaneController*>(active);
        group && group->prevPaneController())
        return false;
    // Running path searches can still change what the pane shows. Without a manager or a queue
    // there is nothing to wait for.
    if (VTRLPathSearchControllerManager* manager = VTRLPathSearchControllerManager::manager()) {
        if (const auto queue = manager->ioOperationQueue(); queue && queue->operationCount() > 0)
            return false;
    }
    const QList<VTRLLoadingIndicator*> indicators = window->findChildren<VTRLLoadingIndicator*>();
    // The search goes through the whole window and also finds indicators in hidden parts; those
    // are not visible and do not hold up the picture. With no indicator at all the answer is true.
    return std::none_of(indicators.begin(), indicators.end(),
                        [](const VTRLLoadingIndicator* indicator) { return indicator->isVisible(); });
}

// Appends the members in depth-first order. Under the prefix "a", a member "b" with a controller
// class gives "a.b"; a section "s" without one is not listed itself, but its member "c" gives
// "a.s.c". A nested group that has a controller class is listed and not entered.
void collectMemberPaths(const VTRLPaneDescriptionGroup& group, const QString& prefix,
                        QList<std::pair<VTRLPaneDescriptionPtr, QString>>& found)
{
    for (const VTRLPaneDescriptionPtr& member : group.paneDescriptions()) {
        if (!member)
            continue;
        const QString path = prefix + QLatin1Char('.') + member->identifier();
        if (member->paneControllerClass())
            found.append({member, path});
        // A section of the group pane lists its members under its own path.
        if (const auto* section = dynamic_cast<const VTRLPaneDescriptionGroup*>(member.get());
            section && !member->paneControllerClass())
            collectMemberPaths(*section, path, found);
    }
}

// Cancels every dialog and open panel while it lives, writing down what it cancelled.
class CancellingAnswers
{
public:
    // The responders keep the bare pointer, so the list of notes must outlive this object. They
    // are set for the classes as a whole, and the destructor clears them instead of restoring
    // earlier ones, so two such objects must not overlap.
    explicit CancellingAnswers(QStringList* notes)
    {
        VTRLDialog::setTestResponder([notes](VTRLDialog& dialog) {
            QString what = QString::fromLatin1(dialog.metaObject()->className());
            if (const auto* message = qobject_cast<VTRLMessageDialog*>(&dialog);
                message && !message->title().isEmpty())
                what += QStringLiteral(" \"%1\"").arg(message->title());
            notes->append(QStringLiteral("%1 was cancelled").arg(what));
            // A message dialog closed without a button reports its deny tag.
            dialog.close();
        });
        VTRLOpenPanel::setTestResponder([notes](VTRLOpenPanel& panel) {
            // The file flag is tested first: a panel that takes no files is called a folder panel
            // whatever its other flag says.
            const QString kind = !panel.canChooseFiles()        ? QStringLiteral("a folder")
                                 : panel.canChooseDirectories() ? QStringLiteral("a file or folder")
                                                                : QStringLiteral("a file");
            notes->append(QStringLiteral("the open panel asking for %1 was cancelled").arg(kind));
            return VTRLOpenPanel::Answer{VTRLOpenPanel::NSModalResponseCancel, {}};
        });
    }
    ~CancellingAnswers()
    {
        VTRLDialog::setTestResponder({});
        VTRLOpenPanel::setTestResponder({});
    }
    // A copy would clear the responders at its own end while the first object still relies on
    // them.
    CancellingAnswers(const CancellingAnswers&) = delete;
    CancellingAnswers& operator=(const CancellingAnswers&) = delete;
};

// Closes the modal windows and the popup that are open besides the main window (a dialog
// is rejected, which ends its modal run); answers a description of each.
QStringList closeModalWindows(const QWidget* mainWindow)
{
    // The windows are collected before one is closed, because closing changes the list of
    // top-level widgets. The QPointers notice a window that went away along with another, and the
    // second loop skips it.
    QList<QPointer<QWidget>> open;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != mainWindow && widget->isVisible() &&
            (widget->isModal() || widget->windowModality() != Qt::NonModal ||
             widget == QApplication::activePopupWidget()))
            open.append(widget);
    }
    QStringList closed;
    for (const QPointer<QWidget>& widget : open) {
        if (!widget || !widget->isVisible())
            continue;
        // The description is taken before the closing, which may destroy the widget.
        QString what = QString::fromLatin1(widget->metaObject()->className());
        if (!widget->windowTitle().isEmpty())
            what += QStringLiteral(" \"%1\"").arg(widget->windowTitle());
        closed.append(what);
        if (auto* dialog = qobject_cast<QDialog*>(widget.data()))
            dialog->reject();
        else
            widget->close();
    }
    return closed;
}

void writeLine(QTextStream& out, const QJsonObject& line)
{
    out << QJsonDocument(line).toJson(QJsonDocument::Compact) << '\n';
    // Flushed line by line, so that the finished items are already written when the process is
    // ended by a time-out.
    out.flush();
}

// The preferences window opened on the pane of the nib name, its toolbar item checked,
// once its resizing has ended; null, with the reason, when there is no such pane.
OBPreferenceWindowController* openPreferences(const QString& nibName, QString* error)
{
    VTRLMainAppController* controller = VTRLMainAppController::mainAppController();
    OBPreferenceWindowController* preferences =
        controller ? controller->preferencesWindowController() : nullptr;
    if (!preferences) {
        *error = QStringLiteral("there is no preferences window");
        return nullptr;
    }
    // The panes are registered once the main window has been painted.
    controller->showPreferences();
    if (!preferences->paneForNibName(nibName)) {
        *error = QStringLiteral("no preference pane has this nib name");
        return nullptr;
    }
    // The function does not wait for the resizing itself; run() does that before it takes the
    // picture.
    preferences->selectOBPrefPaneWithIdentifier(nibName);
    return preferences;
}

const char kSetupPrefix[] = "setup:";

// The picture of the assistant's page named by the path; false (with the error in the
// line) when there is none.
bool writeSetupPicture(const QString& path, const QString& directory, int occurrence, QJsonObject& line)
{
    bool number = false;
    // The path counts from 1 and the controller from 0, so "setup:2" asks for page 1. Text that is
    // not a number, as in "setup:x", gives no view and ends in the error below.
    const int page = path.mid(int(std::strlen(kSetupPrefix))).toInt(&number);
    VTRLSetupController controller;
    QWidget* view = number ? controller.pictureOfFirstRunPage(page - 1) : nullptr;
    if (!view) {
        line.insert(QStringLiteral("error"), QStringLiteral("the assistant has no such page"));
        return false;
    }
    const QImage picture = view->grab().toImage();
    const QString png = QDir(directory).filePath(ScreenshotRun::pictureName(path, occurrence));
    // Size and class are entered before the file is written, so a failed write still reports what
    // was drawn.
    line.insert(QStringLiteral("width"), picture.width());
    line.insert(QStringLiteral("height"), picture.height());
    line.insert(QStringLiteral("pane"), QString::fromLatin1(view->metaObject()->className()));
    if (!platform::ScreenshotWriter::writePicture(picture, png)) {
        line.insert(QStringLiteral("error"), QStringLiteral("the picture could not be written"));
        return false;
    }
    line.insert(QStringLiteral("png"), png);
    return true;
}

} // namespace

bool ScreenshotRun::isRequested(const QStringList& arguments)
{
    // Only the first argument counts; the option further back does not start a run.
    return arguments.size() > 1 && arguments.at(1) == kOption;
}

std::optional<ScreenshotRun::Options> ScreenshotRun::parseArguments(const QStringList& arguments,
                                                                    QString* error)
{
    // Reports the reason if the caller wants it and gives the empty result, so each check below
    // can leave in one statement.
    const auto fail = [error](const QString& reason) -> std::optional<Options> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (!isRequested(arguments))
        return fail(QStringLiteral("the first argument is not %1").arg(kOption));
    // A name starting with "--" is refused, so that a forgotten folder does not turn the next
    // option into one.
    if (arguments.size() < 3 || arguments.at(2).isEmpty() || arguments.at(2).startsWith(QLatin1String("--")))
        return fail(QStringLiteral("%1 needs the folder the pictures go to").arg(kOption));
    Options options;
    options.directory = QFileInfo(arguments.at(2)).absoluteFilePath();
    // Key lists and pane paths may be mixed in any order, and a repeated key option adds to the
    // list.
    for (qsizetype i = 3; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == kKeysOption) {
            if (i + 1 >= arguments.size())
                return fail(QStringLiteral("%1 needs a list of key paths").arg(kKeysOption));
            // The increment consumes the list, so the loop does not read it as a pane path. "a,
            // b,,c" gives the keys a, b and c.
            for (const QString& key : arguments.at(++i).split(QLatin1Char(','), Qt::SkipEmptyParts))
                options.keys.append(key.trimmed());
            continue;
        }
        if (argument.startsWith(QLatin1String("--")))
            return fail(QStringLiteral("unknown option %1").arg(argument));
        Request request;
        // The first equals sign separates, so the file name may contain others: "a.b=/tmp/x=1" is
        // the path "a.b" with the file "/tmp/x=1".
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        request.path = equals < 0 ? argument : argument.left(equals);
        if (equals >= 0) {
            const QString file = argument.mid(equals + 1);
            if (file.isEmpty())
                return fail(QStringLiteral("no file after \"=\" in %1").arg(argument));
            request.file = QFileInfo(file).absoluteFilePath();
        }
        // The path names the picture's file: no folders, nothing hidden.
        if (request.path.isEmpty() || request.path.contains(QLatin1Char('/')) ||
            request.path.startsWith(u'.'))
            return fail(QStringLiteral("not a pane path: %1").arg(argument));
        options.requests.append(request);
    }
    // An empty list of requests is valid here; run() then takes the default paths.
    return options;
}

// Lists the top-level panes first, in their own order, then the members of the group panes. A
// top-level entry without a controller class adds only its own identifier, even if it is a group.
QStringList ScreenshotRun::defaultPaths(const VTRLPaneDescriptionFactory& factory)
{
    QStringList paths;
    QList<std::pair<VTRLPaneDescriptionPtr, QString>> members;
    for (const VTRLPaneDescriptionPtr& top : factory.topLevelPaneDescriptions()) {
        paths.append(top->identifier());
        if (const auto* group = dynamic_cast<const VTRLPaneDescriptionGroup*>(top.get());
            group && top->paneControllerClass())
            collectMemberPaths(*group, top->identifier(), members);
    }
    const QList<VTRLPaneDescriptionPtr> flat = factory.paneDescriptions();
    // The members are put in the order of the factory's flat list. One missing from that list has
    // index -1 and goes to the front; members with equal indexes keep the order in which they were
    // collected.
    std::stable_sort(members.begin(), members.end(), [&flat](const auto& a, const auto& b) {
        return flat.indexOf(a.first) < flat.indexOf(b.first);
    });
    for (const auto& [description, path] : members)
        paths.append(path);
    return paths;
}

// Turns a value into JSON, going through lists and maps recursively. The order of the tests
// matters: the special types come first, and conversion to text is the last resort, because many
// types would allow it.
QJsonValue ScreenshotRun::jsonValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    if (value.metaType() == QMetaType::fromType<QUrl>()) {
        const QUrl url = value.toUrl();
        return url.isLocalFile() ? url.toLocalFile() : url.toString();
    }
    if (const std::shared_ptr<VTRLModelObject> object = VTRLModelObject::fromVariant(value)) {
        const QUrl url = object->value(QStringLiteral("url")).toUrl();
        // A model object is represented by its url alone, and by null when it has none.
        return url.isEmpty() ? QJsonValue::Null
                             : QJsonValue(url.isLocalFile() ? url.toLocalFile() : url.toString());
    }
    // Tested ahead of the numbers, so that a bool is written as true or false whatever isNumber()
    // says of it.
    if (value.metaType() == QMetaType::fromType<bool>())
        return value.toBool();
    // Numbers become doubles, so whole numbers beyond 2^53 may lose their last digits.
    if (KeyValueCoding::isNumber(value))
        return value.toDouble();
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), jsonValue(it.value()));
        return object;
    }
    if (KeyValueCoding::isList(value)) {
        QJsonArray array;
        for (const QVariant& element : KeyValueCoding::listValue(value))
            array.append(jsonValue(element));
        return array;
    }
    // Other objects have no plain value to show and give null before the text conversion is tried.
    if (KeyValueCoding::objectValue(value))
        return QJsonValue::Null;
    if (value.canConvert<QString>())
        return value.toString();
    return QJsonValue::Null;
}

QString ScreenshotRun::pictureName(const QString& path, int occurrence)
{
    // "preferences:<nib name>" is written as "preferences-<nib name>".
    const QString name = path.startsWith(kPreferencesPrefix)
                             ? QStringLiteral("preferences-") + path.mid(kPreferencesPrefix.size())
                             : path;
    // The first picture of a path has no number. For "a.b" the names run "a.b.png", "a.b-2.png",
    // "a.b-3.png", so a repeated path does not overwrite its earlier picture.
    return occurrence <= 1 ? name + QStringLiteral(".png")
                           : QStringLiteral("%1-%2.png").arg(name).arg(occurrence);
}

int ScreenshotRun::run(const Options& options, QWidget* window, VTRLPaneSelectionController* switcher,
                       QTextStream& out)
{
    if (!window || !switcher)
        return 1;
    // A copy, since the options are constant and the default paths may have to be added.
    QList<Request> requests = options.requests;
    if (requests.isEmpty()) {
        for (const QString& path : defaultPaths(switcher->paneDescriptionFactory()))
            requests.append(Request{path, QString()});
    }
    // If the folder cannot be made, this shows later as pictures that could not be written.
    QDir().mkpath(options.directory);
    QStringList notes;
    // Declared after the notes, so it is destroyed first and its responders do not outlive the
    // list they write to.
    const CancellingAnswers answers(&notes);
    // The bar's first pane is shown from a queued call of the start-up: it comes now, so
    // that it does not replace the pane of the first picture.
    QCoreApplication::sendPostedEvents();
    // Counted by path alone: one path asked for with two files gives two numbered pictures.
    QHash<QString, int> occurrences;
    int status = 0;
    for (const Request& request : requests) {
        // The notes belong to one item; what was cancelled for the last one must not appear in
        // this line.
        notes.clear();
        QJsonObject line;
        // Every field is entered with an empty value first, so the lines have the same fields
        // whichever branch or error ends the item. Later inserts replace these values.
        line.insert(QStringLiteral("path"), request.path);
        line.insert(QStringLiteral("item"),
                    request.file.isEmpty() ? QJsonValue::Null : QJsonValue(request.file));
        line.insert(QStringLiteral("png"), QJsonValue::Null);
        line.insert(QStringLiteral("width"), QJsonValue::Null);
        line.insert(QStringLiteral("height"), QJsonValue::Null);
        line.insert(QStringLiteral("pane"), QJsonValue::Null);
        line.insert(QStringLiteral("keys"), QJsonObject());
        line.insert(QStringLiteral("note"), QJsonValue::Null);
        line.insert(QStringLiteral("error"), QJsonValue::Null);

        if (request.path.startsWith(kPreferencesPrefix)) {
            QString error;
            OBPreferenceWindowController* preferences =
                openPreferences(request.path.mid(kPreferencesPrefix.size()), &error);
            if (!preferences) {
                line.insert(QStringLiteral("error"), error);
                writeLine(out, line);
                status = 1;
                continue;
            }
            // The result of the wait is not looked at: a pane that stays busy is pictured as it is
            // when the time runs out.
            platform::ScreenshotWriter::waitUntilSettled(
                [preferences] {
                    const OBPreferencePane* shown = preferences->currentPane();
                    return !preferences->isResizing() && !(shown && shown->isLoading());
                },
                kSettleTime, kSettleTimeout);
            // A path not seen before starts at 0 in the hash, so the first increment gives 1.
            const QString png =
                QDir(options.directory).filePath(pictureName(request.path, ++occurrences[request.path]));
            const QImage picture = preferences->window()->grab().toImage();
            if (platform::ScreenshotWriter::writePicture(picture, png)) {
                line.insert(QStringLiteral("png"), png);
            } else {
                line.insert(QStringLiteral("error"), QStringLiteral("the picture could not be written"));
                status = 1;
            }
            line.insert(QStringLiteral("width"), picture.width());
            line.insert(QStringLiteral("height"), picture.height());
            OBPreferencePane* pane = preferences->currentPane();
            line.insert(QStringLiteral("pane"),
                        pane ? QJsonValue(QString::fromLatin1(pane->metaObject()->className()))
                             : QJsonValue::Null);
            QJsonObject keys;
            // Each requested key gets an entry, null when there is no pane, so the reader can tell
            // a missing value from a key that was not asked for.
            for (const QString& key : options.keys)
                keys.insert(key, pane ? jsonValue(pane->valueForKeyPath(key)) : QJsonValue::Null);
            line.insert(QStringLiteral("keys"), keys);
            if (!notes.isEmpty())
                line.insert(QStringLiteral("note"), notes.join(QStringLiteral("; ")));
            writeLine(out, line);
            // Closed only after the picture and the values have been taken, so that the window is
            // not left open for the next item.
            preferences->window()->close();
            continue;
        }

        // "setup:<n>": the first-run assistant built on its n-th page, not shown.
        if (request.path.startsWith(QLatin1String(kSetupPrefix))) {
            // Key paths are not looked up for an assistant page; its line keeps the empty object.
            if (!writeSetupPicture(request.path, options.directory, ++occurrences[request.path], line))
                status = 1;
            writeLine(out, line);
            continue;
        }
        // Every component must name a pane; the switcher would show the part it found.
        if (switcher->paneDescriptionsForPath(request.path).size() != request.path.split(u'.').size()) {
            line.insert(QStringLiteral("error"), QStringLiteral("no pane has this path"));
            writeLine(out, line);
            status = 1;
            continue;
        }

        // A modal window nobody answers would hold the run inside the switcher or the wait:
        // when the item has taken the picture time-out it is closed, and when it has taken
        // twice that the run stops here.
        QElapsedTimer elapsed;
        elapsed.start();
        QTimer bound;
        bound.setSingleShot(true);
        bool closing = true;
        // The lambda works on this iteration's locals by reference. The timer is one of them too
        // and ends with the iteration, so it cannot fire into the next item.
        QObject::connect(&bound, &QTimer::timeout, [&] {
            if (closing) {
                // The first firing closes windows and starts the timer once more; the second ends
                // the run. With a time-out of 5000 ms that is after about 5 and 10 seconds.
                closing = false;
                for (const QString& what : closeModalWindows(window)) {
                    notes.append(QStringLiteral("%1 was still open after %2 ms and was closed")
                                     .arg(what)
                                     .arg(options.pictureTimeout.count()));
                }
                bound.start(options.pictureTimeout);
                return;
            }
            line.insert(QStringLiteral("error"),
                        QStringLiteral("the item did not end within %1 ms; the run stopped")
                            .arg(2 * options.pictureTimeout.count()));
            if (!notes.isEmpty())
                line.insert(QStringLiteral("note"), notes.join(QStringLiteral("; ")));
            writeLine(out, line);
            std::fflush(stdout);
            // The code that is stuck may be further down this very call stack, so returning would
            // not end it. _Exit runs no destructors and flushes no buffers, which is why the line
            // is written and flushed beforehand.
            std::_Exit(1);
        });
        // Started before the pane is selected, because the selection itself may open a modal
        // window and not return until it is closed.
        bound.start(options.pictureTimeout);

        // Without a file the item is an invalid variant, otherwise a file URL.
        const QVariant item =
            request.file.isEmpty() ? QVariant() : QVariant(QUrl::fromLocalFile(request.file));
        switcher->selectPaneForPath(request.path, item);
        // A picture after the time-out all the same: it shows what did not settle. The wait
        // ends with the item's own bound.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(options.pictureTimeout) -
                          std::chrono::milliseconds(elapsed.elapsed());
        // When 8000 of 10000 ms are used up, 2000 remain, cut down further if kSettleTimeout is
        // shorter. Once the time has been exceeded the remainder is negative and becomes 0.
        platform::ScreenshotWriter::waitUntilSettled(
            [&] { return settled(window, switcher); }, kSettleTime,
            std::clamp(left, std::chrono::milliseconds(0), kSettleTimeout));
        const QString png =
            QDir(options.directory).filePath(pictureName(request.path, ++occurrences[request.path]));
        const QImage picture = window->grab().toImage();
        // Stopped before the key paths are read, so that the bound can no longer close windows or
        // end the process for an item that has its picture.
        bound.stop();
        const bool written = platform::ScreenshotWriter::writePicture(picture, png);
        if (written) {
            line.insert(QStringLiteral("png"), png);
        } else {
            line.insert(QStringLiteral("error"), QStringLiteral("the picture could not be written"));
            status = 1;
        }
        line.insert(QStringLiteral("width"), picture.width());
        line.insert(QStringLiteral("height"), picture.height());
        // For a path with a dot this reports the member's class and keys, although the picture
        // shows the whole window.
        VTRLPaneController* pane = shownPane(switcher, request.path);
        QObject* object = pane ? pane->asObject() : nullptr;
        line.insert(QStringLiteral("pane"),
                    object ? QJsonValue(QString::fromLatin1(object->metaObject()->className()))
                           : QJsonValue::Null);
        QJsonObject keys;
        for (const QString& key : options.keys) {
            // Without an object the key is still entered, with null.
            keys.insert(key,
                        object ? jsonValue(KeyValueCoding::valueForKeyPath(QVariant::fromValue(object), key))
                               : QJsonValue::Null);
        }
        line.insert(QStringLiteral("keys"), keys);
        if (!notes.isEmpty())
            line.insert(QStringLiteral("note"), notes.join(QStringLiteral("; ")));
        writeLine(out, line);
    }
    return status;
}

// Answers 2 for a command line that cannot be read, 1 when the start-up or an item failed and 0
// otherwise. Messages go to standard error, which leaves standard output to the JSON lines.
int ScreenshotRun::main(const QStringList& arguments)
{
    QString error;
    const std::optional<Options> options = parseArguments(arguments, &error);
    if (!options) {
        std::fprintf(stderr,
                     "Vantrel: %s\nUsage: Vantrel --screenshots DIR [--keys K1,K2...] [PATH[=FILE]...]\n",
                     qPrintable(error));
        return 2;
    }
    // The start-up of the application without what follows the launch (the update check,
    // the first-run assistant and the session-bus service) and without the campaign check,
    // which is not due within a run.
    VTRLMainAppController::setCheckForAdsDelay(INT_MAX);
    // A local that lasts until run() has returned, since the window and the switcher used there
    // depend on it.
    MainNib nib;
    if (VTRLMainAppController* controller = nib.controller())
        controller->awakeFromNib();
    // These steps stand in for launch(), which would also queue applicationDidFinishLaunching().
    nib.delegate()->applicationWillFinishLaunching();
    VTRLMainWindow* window = nib.window();
    // Replaces the size the nib chose from the screen, so that the pictures do not depend on the
    // display.
    window->resize(kWindowWidth, kWindowHeight);
    window->show();
    // Asked for again through the shared instance, because the nib's own controller need not be
    // the one that became it.
    VTRLMainAppController* controller = VTRLMainAppController::mainAppController();
    if (!controller || !controller->paneSelectionController()) {
        std::fprintf(stderr, "Vantrel: the main window could not be started\n");
        return 1;
    }
    QTextStream out(stdout);
    return run(*options, window, controller->paneSelectionController(), out);
}
