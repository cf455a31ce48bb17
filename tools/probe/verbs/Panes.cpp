/*
 * Prints the pane tree that a freshly built description factory yields, or the descriptions a pane
 * path resolves to. Both modes first take the factory's flat list, and a position in that list
 * then serves as the identity of a description. The full listing goes from the flat list to the
 * top-level panes and the named references, which are gathered into one last line. One factory has
 * to serve the whole run, because positions are found by comparing pointers.
 */
#include "tools/probe/Probe.h"

#include "app/shell/model/PanePaths.h"
#include "app/shell/model/VTRLPaneDescriptionFactory.h"

#include <QJsonArray>

// panes: the main application's pane tree, one line per description of the flat list, then
// the top-level panes and the named references. panes --resolve PATH: the descriptions a
// pane path resolves to, each with its index in the flat list (which shows which object
// it is). No pane controller class is registered here, and texts print as their keys
// where the probe has no string table.
namespace {

// Keeps null and empty apart: a null string prints as null, an empty one as "". Handing a null
// QString straight to QJsonValue would give "" for both.
QJsonValue text(const QString& value)
{
    return value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

// Compares the pointers and not the identifiers, so an equal-looking description that is another
// object is not found. The result is the first position, or -1 when the object is not in the list.
qsizetype indexOf(const QList<VTRLPaneDescriptionPtr>& list, const VTRLPaneDescriptionPtr& description)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i] == description)
            return i;
    }
    return -1;
}

// A null description gives null for both members. One that exists but is not in the flat list
// keeps its identifier and gets index -1, so the two cases stay distinguishable in the output.
QJsonObject reference(const QList<VTRLPaneDescriptionPtr>& flat, const VTRLPaneDescriptionPtr& description)
{
    return {{QStringLiteral("identifier"), description ? text(description->identifier()) : QJsonValue()},
            {QStringLiteral("index"),
             description ? QJsonValue(qint64(indexOf(flat, description))) : QJsonValue()}};
}

int runPanes(const QStringList& args)
{
    const VTRLPaneDescriptionFactory factory;
    const QList<VTRLPaneDescriptionPtr> flat = factory.paneDescriptions();
    if (!args.isEmpty()) {
        // With arguments present only the exact pair is accepted; the size is tested first because
        // args[0] and args[1] are read on the strength of it.
        if (args.size() != 2 || args[0] != QLatin1String("--resolve"))
            return probe::usage("panes");
        QJsonArray resolved;
        // The factory that made the flat list is passed on here, so that the resolved pointers can
        // be matched against that list. A path that resolves to nothing prints an empty array and
        // still counts as done.
        for (const VTRLPaneDescriptionPtr& description : PanePaths::paneDescriptionsForPath(args[1], factory))
            resolved.append(reference(flat, description));
        probe::printJson({{QStringLiteral("path"), args[1]}, {QStringLiteral("resolved"), resolved}});
        return probe::kDone;
    }
    for (qsizetype i = 0; i < flat.size(); ++i) {
        const VTRLPaneDescriptionPtr& d = flat[i];
        QJsonObject line{
            {QStringLiteral("index"), qint64(i)},
            {QStringLiteral("identifier"), text(d->identifier())},
            {QStringLiteral("group"), d->isGroup()},
            {QStringLiteral("controllerClassName"), text(d->controllerClassName())},
            {QStringLiteral("icon"), text(d->iconName())},
            {QStringLiteral("title"), text(d->title())},
            {QStringLiteral("description"), text(d->paneDescription())},
            {QStringLiteral("selectionDialogTitle"), text(d->selectionDialogTitle())},
            {QStringLiteral("selectionDialogDescription"), text(d->selectionDialogDescription())},
        };
        // Depends on the object's class, while "group" above is what the description says of
        // itself. "members" is left out for a description that is not of the group class, and is
        // an empty array for a group with no members.
        if (const auto* group = dynamic_cast<const VTRLPaneDescriptionGroup*>(d.get())) {
            QJsonArray members;
            for (const VTRLPaneDescriptionPtr& member : group->paneDescriptions())
                members.append(text(member->identifier()));
            line.insert(QStringLiteral("members"), members);
        }
        probe::printJson(line);
    }
    QJsonArray topLevel;
    for (const VTRLPaneDescriptionPtr& description : factory.topLevelPaneDescriptions())
        topLevel.append(text(description->identifier()));
    // Each name is paired with a position in the flat list, so a reader can check that the
    // accessor returns the very object listed above and not a second one with the same identifier.
    const QJsonObject named{
        {QStringLiteral("mobileDeviceBackups"),
         reference(flat, factory.mobileDeviceBackupsPaneDescription())},
        {QStringLiteral("mobileDeviceFirmware"),
         reference(flat, factory.mobileDeviceFirmwarePaneDescription())},
        {QStringLiteral("logFiles"), reference(flat, factory.logFilesPaneDescription())},
        {QStringLiteral("temporaryFiles"), reference(flat, factory.temporaryFilesPaneDescription())},
        {QStringLiteral("trash"), reference(flat, factory.trashPaneDescription())},
        {QStringLiteral("containers"), reference(flat, factory.containersPaneDescription())},
        {QStringLiteral("localizations"), reference(flat, factory.localizationsPaneDescription())},
        {QStringLiteral("more"), reference(flat, factory.morePaneDescriptionGroup())},
    };
    probe::printJson({{QStringLiteral("topLevel"), topLevel}, {QStringLiteral("named"), named}});
    return probe::kDone;
}

const probe::Registration panes{"panes", "panes [--resolve PATH]", &runPanes};

} // namespace
