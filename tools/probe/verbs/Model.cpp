// describe PATH...: the model object the core makes for an item; archive-roundtrip
// PATH...: that object archived and read back.
#include "tools/probe/ArchiveJson.h"
#include "tools/probe/Probe.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/files/VTRLFileManager.h"
#include "core/model/VTRLApplicationBundle.h"
#include "core/model/VTRLKernelExtension.h"
#include "core/model/VTRLModelArchiving.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/plist/Bundle.h"
#include "platform/system/TypeIdentifiers.h"

#include <QFileInfo>
#include <QSet>

#include <functional>

namespace {

// The class of model object that stands for the item, by its kind and type identifier.
std::shared_ptr<VTRLPath> objectForKind(const QUrl& url, const QString& uti)
{
    using platform::TypeIdentifiers::conformsTo;
    // The tests run from the special to the general, and the first match wins, so their order
    // matters.
    if (URLAdditions::isDirectory(url)) {
        if (!URLAdditions::isPackage(url))
            return std::make_shared<VTRLDirectory>();
        // Must come before the test for com.apple.bundle: an application's type conforms to that
        // one too, and would otherwise end up as a plain bundle.
        if (conformsTo(uti, QStringLiteral("com.apple.application-bundle")))
            return std::make_shared<VTRLApplicationBundle>();
        // Kernel extensions are known by their suffix alone, compared with case: "a.kext" matches,
        // "a.KEXT" goes on to the tests below.
        if (QFileInfo(url.toLocalFile()).suffix() == QLatin1String("kext"))
            return std::make_shared<VTRLKernelExtension>();
        // A package whose type doesn't say bundle still counts as one if it has a non-empty info
        // dictionary. The dictionary is read only when the type test fails.
        if (conformsTo(uti, QStringLiteral("com.apple.bundle")) ||
            !platform::Bundle::atURL(url).infoDictionary().isEmpty())
            return std::make_shared<VTRLBundle>();
        return std::make_shared<VTRLPackage>();
    }
    if (platform::TypeIdentifiers::isExecutable(url.toLocalFile()))
        return std::make_shared<VTRLExecutableFile>();
    return std::make_shared<VTRLFile>();
}

// Makes an empty object of the class that fits the item, fills in what every path has, then adds
// what only executables or bundles have. Both verbs below start from this object. It is never
// null, even for a dangling link.
std::shared_ptr<VTRLPath> describedObject(const QString& path)
{
    const QUrl url = probe::fileURL(path);
    const QString uti = URLAdditions::typeIdentifier(url);
    std::shared_ptr<VTRLPath> object = objectForKind(url, uti);
    object->setURL(url);
    // A value that can't be found is set as an empty URL here, and as an invalid date further
    // down, so the setters are called in any case.
    object->setLocalizedURL(VTRLLanguageAuxiliaries::localizedFileURL(url).value_or(QUrl()));
    object->setUTI(uti);
    object->setLocalizedFiletype(VTRLLanguageAuxiliaries::localizedTypeOfFileAtURL(url));
    object->setFilesize(URLAdditions::filesize(url));
    object->setCreationDate(URLAdditions::creationDate(url).value_or(QDateTime()));
    object->setModificationDate(URLAdditions::modificationDate(url).value_or(QDateTime()));
    object->setAccessDate(URLAdditions::accessDate(url).value_or(QDateTime()));
    object->setLastUsedDate(URLAdditions::lastUsedDate(url).value_or(QDateTime()));

    // The casts, not the item's kind, decide which extras are filled in, so a class derived from
    // one of these gets them as well.
    if (auto executable = std::dynamic_pointer_cast<VTRLExecutableFile>(object)) {
        // Without a shared manager both architecture sets stay as the object was made with.
        if (VTRLFileManager* manager = VTRLFileManager::sharedInstance()) {
            const QStringList all = manager->architecturesOfApplicationAtURL(url).value_or(QStringList());
            const QStringList deletable = manager->deletableArchitecturesOfApplicationAtURL(url);
            executable->setArchitectures(QSet<QString>(all.begin(), all.end()));
            executable->setDeletableArchitectures(QSet<QString>(deletable.begin(), deletable.end()));
        }
    }
    if (auto bundle = std::dynamic_pointer_cast<VTRLBundle>(object)) {
        const platform::Bundle info = platform::Bundle::atURL(url);
        bundle->setIdentifier(info.bundleIdentifier());
        const QVariantMap plist = info.infoDictionary();
        const QVariant version = plist.value(QStringLiteral("CFBundleVersion"));
        const QVariant shortVersion = plist.value(QStringLiteral("CFBundleShortVersionString"));
        // Only text is taken over. A plist that gives the version as a number, such as a real 1.5,
        // leaves the field untouched instead of storing a converted value.
        if (version.metaType().id() == QMetaType::QString)
            bundle->setVersion(version.toString());
        if (shortVersion.metaType().id() == QMetaType::QString)
            bundle->setVersionsString(shortVersion.toString());
        bundle->setDisplayName(VTRLLanguageAuxiliaries::displayNameForBundleAtURL(url));
        bundle->setLocalizations(info.localizations());
    }
    return object;
}

// Runs each on every item named in args (a dangling link counts as an item). The exit
// status is the last non-zero one: a failure for an item that is not there, else what
// each answered.
int forEachItem(const QStringList& args, const char* verb, const std::function<int(const QString&)>& each)
{
    if (args.isEmpty())
        return probe::usage(verb);
    int status = probe::kDone;
    for (const QString& path : args) {
        // exists() follows links and is false for a dangling one, hence the second test. A missing
        // item is reported and the loop goes on to the next.
        if (const QFileInfo item(path); !item.exists() && !item.isSymLink()) {
            status = probe::failed(probe::unreadableReason(path), item.absoluteFilePath());
        } else if (const int answer = each(path)) {
            // Reached only for a non-zero answer, so a later success doesn't clear an earlier
            // failure: answers of 0, 1, 0 give 1.
            status = answer;
        }
    }
    return status;
}

int runDescribe(const QStringList& args)
{
    return forEachItem(args, "describe", [](const QString& path) {
        probe::printJson(probe::describeObject(describedObject(path)));
        return 0;
    });
}

// Archives each item's object, reads the bytes back and prints both forms side by side, so that a
// field lost on the way can be seen.
int runArchiveRoundTrip(const QStringList& args)
{
    return forEachItem(args, "archive-roundtrip", [](const QString& path) {
        const std::shared_ptr<VTRLPath> original = describedObject(path);
        const QByteArray bytes = VTRLModelArchiving::archivedData(original);
        bool ok = false;
        // Null when no VTRLPath comes back; the code below has to allow for that.
        const auto decoded =
            VTRLModelArchiving::objectOf<VTRLPath>(VTRLModelArchiving::unarchivedObject(bytes, &ok));
        // Equality is asked in both directions, since each object answers with its own isEqual().
        // The result is only printed: objects that read back but differ give "equal": false and
        // still a status of done.
        QJsonObject line{
            {QStringLiteral("original"), probe::describeObject(original)},
            {QStringLiteral("bytes"), bytes.size()},
            {QStringLiteral("decoded"),
             decoded ? QJsonValue(probe::describeObject(decoded)) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("equal"), decoded && original->isEqual(decoded) && decoded->isEqual(original)}};
        // Printed before the status is worked out, so a failed round trip shows its line too, with
        // "decoded" as null if nothing came back.
        probe::printJson(line);
        // Success needs both the reader's own flag and an object of the expected class.
        return ok && decoded ? probe::kDone
                             : probe::failed(QStringLiteral("the archived object does not read back"),
                                             original->url().toLocalFile());
    });
}

// The names registered here are the same ones that the functions hand to forEachItem() for the
// usage message; change them together.
probe::Registration describe{"describe", "describe PATH...", &runDescribe};
probe::Registration roundTrip{"archive-roundtrip", "archive-roundtrip PATH...", &runArchiveRoundTrip};

} // namespace
