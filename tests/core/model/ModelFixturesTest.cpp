// The model's archives, keys, copies and notices compared with fixtures written once by
// an earlier build: every landed model class with every field set, with no field set,
// and a few values with rules of their own. A difference is a change of what the model
// writes or answers, which older archives and their readers would notice.
//
// The fixtures are never rewritten to make this test pass. Only a deliberate change of
// the archive format rewrites them (VANTREL_WRITE_MODEL_FIXTURES=1 writes them instead
// of comparing), in a commit of its own that says so.

#include "core/model/VTRLApplicationBundle.h"
#include "core/model/VTRLContainer.h"
#include "core/model/VTRLContainerContent.h"
#include "core/model/VTRLDirectory.h"
#include "core/model/VTRLDuplicate.h"
#include "core/model/VTRLExecutableFile.h"
#include "core/model/VTRLFile.h"
#include "core/model/VTRLKernelExtension.h"
#include "core/model/VTRLLanguage.h"
#include "core/model/VTRLMobileDeviceBackup.h"
#include "core/model/VTRLModelArchiving.h"
#include "core/model/VTRLModelObservation.h"
#include "core/model/VTRLPackage.h"
#include "core/model/VTRLPath.h"
#include "core/model/VTRLRelatedApplication.h"
#include "core/model/VTRLRelatedFile.h"
#include "core/model/VTRLRelic.h"
#include "core/volumes/VTRLDevice.h"
#include "core/volumes/VTRLVolume.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

const QString kFixtures = QStringLiteral(VANTREL_SOURCE_DIR "/tests/core/model/fixtures");

// Every key any landed class answers, and a few that none does.
const QStringList kKeys{
    // paths
    "url", "localizedURL", "uti", "filetype", "localizedFiletype", "filesize", "modificationDate",
    "creationDate", "accessDate", "lastUsedDate", "selected", "pathProtection", "customAttributes", "hash",
    "parentDirectoryURL", "filename", "localizedParentDirectoryURL", "localizedFilename", "icon",
    // files, executables
    "md5Hash", "architectures", "deletableArchitectures",
    // bundles, applications, kernel extensions
    "identifier", "version", "versionsString", "displayName", "localizations", "executableFiles",
    "relatedFiles", "mainExecutable", "iconDownloadURL", "displayNames", "isRelic", "source", "rating",
    "index", "children",
    // related files, relics
    "type", "display", "isContainerFile", "hideChildren", "parent", "applications", "isPossibleRelic",
    // backups
    "deviceName", "deviceDisplayName", "osVersion", "date",
    // containers
    "contents", "containerContents", "bundleIdentifier", "name", "application", "rootPaths", "directoryURL",
    "container",
    // languages
    "code", "packs", "languagePacks",
    // volumes
    "blessed", "activeSystemVolume", "networkVolume", "totalBytes", "freeBytes", "timeMachineVolume",
    "diskImageURL", "uuid", "sourceURL", "usedBytes", "diskUsage", "device",
    // none
    "noSuchKey", ""};

// The extra 250 ms make a loss of fractions visible: at(1700000000) is 1700000000250 ms. UTC keeps
// the value independent of the machine's time zone.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + 250, QTimeZone::utc());
}

QUrl file(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// A value as text with its type, so that a key answering another type shows.
QString describe(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("nil");
    const QString type = QString::fromLatin1(value.metaType().name());
    // Model objects are named by class and sort key only. Describing their keys in turn would run
    // in circles between a parent and its children.
    if (const auto object = VTRLModelObject::fromVariant(value))
        return QStringLiteral("%1(%2)").arg(object->modelClass().name(), object->sortKey());
    switch (value.metaType().id()) {
    case QMetaType::QVariantList:
    // Members are shown in the order the key answers them, so that order is part of the fixture.
    case QMetaType::QStringList: {
        QStringList members;
        for (const QVariant& member : value.toList())
            members.append(describe(member));
        return type + QStringLiteral("[") + members.join(QStringLiteral(", ")) + QStringLiteral("]");
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QStringList entries;
        // QVariantMap iterates in key order, so the text does not depend on how the map was
        // filled.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.append(it.key() + QStringLiteral(": ") + describe(it.value()));
        return type + QStringLiteral("{") + entries.join(QStringLiteral(", ")) + QStringLiteral("}");
    }
    case QMetaType::QDateTime:
        // Converted to UTC with milliseconds, so the text is the same in any time zone and keeps
        // the fraction.
        return type + QLatin1Char(':') + value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    case QMetaType::QUrl:
        return type + QLatin1Char(':') + value.toUrl().toString(QUrl::FullyEncoded);
    case QMetaType::Double:
        // 17 significant digits are enough to tell any two doubles apart, while 0.75 still prints
        // as 0.75.
        return type + QLatin1Char(':') + QString::number(value.toDouble(), 'g', 17);
    default:
        // A type without a text form gives its name and an empty value, so at least the type is
        // compared.
        return type + QLatin1Char(':') + value.toString();
    }
}

// value(key) of every key that answers something, one per line.
QString describeKeys(const VTRLModelObject& object)
{
    // Lines follow the order of kKeys, for example "  identifier = QString:com.example.foo".
    // Adding or moving a key there changes the text of each object that answers it.
    QString text = object.modelClass().name() + QLatin1Char('\n');
    for (const QString& key : kKeys) {
        const QVariant value = object.value(key);
        // Leaves out invalid values only. A valid but empty string still gets its line, so unset
        // and empty stay distinct.
        if (!value.isValid())
            continue;
        // The hash's number belongs to Qt's hash function; that it is the object's is what counts.
        const QString shown = key == QLatin1String("hash") && value == QVariant(quint64(object.hash()))
                                  ? QString::fromLatin1(value.metaType().name()) + QStringLiteral(":hash()")
                                  : describe(value);
        text += QStringLiteral("  ") + key + QStringLiteral(" = ") + shown + QLatin1Char('\n');
    }
    return text;
}

struct Instance
{
    // Also the base name of the fixture files. It must be unique and hold no dot, since the second
    // test skips archives with a further dot in their name.
    QString name;
    std::shared_ptr<VTRLModelObject> object;
    QStringList notices; // what the root object announced while it was filled
};

// Makes an object of class T, fills it with fill() while recording its notices.
template <class T> Instance make(const QString& name, const std::function<void(T&)>& fill = {})
{
    // The object is owned by a shared_ptr before fill() runs, which a fill that calls
    // shared_from_this() depends on.
    Instance instance{name, std::make_shared<T>(), {}};
    auto& object = static_cast<T&>(*instance.object);
    QStringList* notices = &instance.notices;
    // Lives only as long as this function, so what happens to the object later, such as a volume
    // getting its device, is not among the notices.
    VTRLModelObservation observation(instance.object, QString(),
                                     [notices](const QString& key) { notices->append(key); });
    // An empty function means the object stays as constructed, which gives the "-empty" instances.
    if (fill)
        fill(object);
    return instance;
}

// The path has to start with a slash, as it is also appended to "/Shown". Because the notices are
// recorded in order, swapping two setters here changes the text fixtures of the classes filled
// through it.
void fillPath(VTRLPath& p, const QString& path)
{
    // The trailing slash puts a URL in directory form through the setter, for files as well as
    // folders.
    p.setURL(file(path + QStringLiteral("/")));
    p.setLocalizedURL(file(QStringLiteral("/Shown") + path));
    p.setUTI(QStringLiteral("public.item"));
    p.setFiletype(QStringLiteral("Item"));
    // Text outside ASCII, so the archive's handling of such strings is covered too.
    p.setLocalizedFiletype(QStringLiteral("Élément"));
    p.setFilesize(4096);
    // The four dates all differ, so two fields mixed up with each other would show.
    p.setModificationDate(at(1700000000));
    p.setCreationDate(at(1600000000));
    p.setAccessDate(at(1700000500));
    p.setLastUsedDate(at(1700000400));
    p.setPathProtection(1 | 8);
    p.setSelected(true);
    // The attributes are changed in place through the returned reference, with one string and one
    // URL to cover two value types.
    p.customAttributes().insert(QStringLiteral("cachedTooltip"), QStringLiteral("tip"));
    p.customAttributes().insert(QStringLiteral("linkURL"), file(QStringLiteral("/target")));
}

// Makes the small objects that others refer to. Without a size argument the file size is
// explicitly set to unknown, which is not the same as 0.
template <class T> std::shared_ptr<T> pathAt(const QString& path, std::optional<quint64> size = std::nullopt)
{
    auto p = std::make_shared<T>();
    p->setURL(file(path));
    p->setFilesize(size);
    return p;
}

void fillBundle(VTRLBundle& b, const QString& path)
{
    fillPath(b, path);
    b.setIdentifier(QStringLiteral("com.example.foo"));
    b.setVersion(QStringLiteral("42"));
    b.setVersionsString(QStringLiteral("1.2.3"));
    b.setDisplayName(QStringLiteral("Foo"));
    b.setLocalizations({QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr")});
}

// The hash and the deletable architectures are the same for each executable; only the path and the
// architectures tell them apart.
std::shared_ptr<VTRLExecutableFile> executable(const QString& path, const QSet<QString>& architectures)
{
    auto e = pathAt<VTRLExecutableFile>(path, 1234);
    e->setMD5Hash(QStringLiteral("0123456789abcdef0123456789abcdef"));
    e->setArchitectures(architectures);
    e->setDeletableArchitectures({QStringLiteral("i386")});
    return e;
}

void fillApplication(VTRLApplicationBundle& a)
{
    fillBundle(a, QStringLiteral("/Applications/Foo.app"));
    // Qt seeds its hashes anew for each process, so a QSet has no fixed order of iteration. Three
    // architectures here make the fixture comparison fail if the archive simply followed that
    // order.
    a.setExecutableFiles(
        {executable(QStringLiteral("/Applications/Foo.app/Contents/MacOS/Foo"),
                    {QStringLiteral("x86_64"), QStringLiteral("arm64"), QStringLiteral("i386")}),
         executable(QStringLiteral("/Applications/Foo.app/Contents/MacOS/Helper"),
                    {QStringLiteral("arm64")})});
    a.setRelatedFiles(
        VTRLApplicationBundle::RelatedFiles{pathAt<VTRLRelatedFile>(QStringLiteral("/home/u/.config/foo")),
                                            pathAt<VTRLRelatedFile>(QStringLiteral("/home/u/.cache/foo"))});
    a.setIconDownloadURL(QUrl(QStringLiteral("https://icons.example.org/foo.png")));
    a.setDisplayNames(
        {{QStringLiteral("de"), QStringLiteral("Fu")}, {QStringLiteral("en"), QStringLiteral("Foo")}});
}

// Sets no file size, unlike the "-sizeSet" and "-sizeUnknown" instances below.
std::shared_ptr<VTRLContainerContent> part(qint64 type, const QString& folder, const VTRLPathSet& roots)
{
    auto c = std::make_shared<VTRLContainerContent>();
    c->setType(type);
    c->setDirectoryURL(file(folder));
    c->setRootPaths(roots);
    return c;
}

// Builds new objects on each call, apart from the one static parent. Names and values here decide
// the fixtures, so any change to them needs matching fixture files.
QList<Instance> instances()
{
    QList<Instance> list;

    // Every landed class with nothing set.
    list << make<VTRLPath>("VTRLPath-empty") << make<VTRLFile>("VTRLFile-empty")
         << make<VTRLExecutableFile>("VTRLExecutableFile-empty") << make<VTRLDirectory>("VTRLDirectory-empty")
         << make<VTRLPackage>("VTRLPackage-empty") << make<VTRLBundle>("VTRLBundle-empty")
         << make<VTRLApplicationBundle>("VTRLApplicationBundle-empty")
         << make<VTRLRelatedApplication>("VTRLRelatedApplication-empty")
         << make<VTRLKernelExtension>("VTRLKernelExtension-empty")
         << make<VTRLRelatedFile>("VTRLRelatedFile-empty") << make<VTRLDuplicate>("VTRLDuplicate-empty")
         << make<VTRLRelic>("VTRLRelic-empty") << make<VTRLMobileDeviceBackup>("VTRLMobileDeviceBackup-empty")
         << make<VTRLContainer>("VTRLContainer-empty")
         << make<VTRLContainerContent>("VTRLContainerContent-empty")
         << make<VTRLLanguage>("VTRLLanguage-empty") << make<VTRLVolume>("VTRLVolume-empty");

    // Every landed class with every field set.
    list << make<VTRLPath>("VTRLPath-full", [](VTRLPath& p) { fillPath(p, "/home/u/Documents/a b.txt"); });
    list << make<VTRLFile>("VTRLFile-full", [](VTRLFile& f) {
        fillPath(f, "/home/u/file.bin");
        f.setMD5Hash("d41d8cd98f00b204e9800998ecf8427e");
    });
    list << make<VTRLExecutableFile>("VTRLExecutableFile-full", [](VTRLExecutableFile& e) {
        fillPath(e, "/usr/bin/tool");
        e.setMD5Hash("d41d8cd98f00b204e9800998ecf8427e");
        e.setArchitectures({"x86_64", "arm64", "ppc"});
        e.setDeletableArchitectures({"ppc", "arm64"});
    });
    list << make<VTRLDirectory>("VTRLDirectory-full",
                                [](VTRLDirectory& d) { fillPath(d, "/home/u/Folder"); });
    list << make<VTRLPackage>("VTRLPackage-full", [](VTRLPackage& p) { fillPath(p, "/home/u/Thing.pkg"); });
    list << make<VTRLBundle>("VTRLBundle-full", [](VTRLBundle& b) { fillBundle(b, "/Library/Foo.bundle"); });
    list << make<VTRLApplicationBundle>("VTRLApplicationBundle-full", fillApplication);
    // Fills the application first and then empties two of its collections, so the notices hold
    // both rounds of changes while the values show the last one.
    list << make<VTRLApplicationBundle>("VTRLApplicationBundle-relic", [](VTRLApplicationBundle& a) {
        fillApplication(a);
        a.setIsRelic(true);
        a.setLocalizations({});
        a.setExecutableFiles({});
    });
    list << make<VTRLRelatedApplication>("VTRLRelatedApplication-full", [](VTRLRelatedApplication& a) {
        fillApplication(a);
        // Two flags combined, giving 5.
        a.setSource(1 | 4);
        a.setRating(0.75);
    });
    list << make<VTRLKernelExtension>("VTRLKernelExtension-full", [](VTRLKernelExtension& k) {
        fillBundle(k, "/lib/modules/foo.ko");
        k.setIndex(17);
        // One child has an index and an identifier, the other only its URL, so the fixture holds
        // both a filled and a nearly empty member.
        auto child = pathAt<VTRLKernelExtension>("/lib/modules/bar.ko");
        child->setIndex(18);
        child->setIdentifier("com.example.bar");
        k.children().insert(child);
        k.children().insert(pathAt<VTRLKernelExtension>("/lib/modules/baz.ko"));
    });
    list << make<VTRLRelatedFile>("VTRLRelatedFile-full", [](VTRLRelatedFile& r) {
        fillPath(r, "/home/u/.config/foo");
        r.setSource(2 | 16);
        r.setType(8);
        // Holds a string and an integer, so the archive has to keep the type of each value: the
        // text shows "weight: int:3".
        r.setDisplay(QVariantMap{{"name", "Foo settings"}, {"weight", 3}});
        r.setRating(0.5);
        r.setIsContainerFile(true);
        r.setHideChildren(true);
        // setParent() needs a shared pointer to the object being filled. shared_from_this() gives
        // one of a base type, hence the cast.
        const auto self = std::static_pointer_cast<VTRLRelatedFile>(r.shared_from_this());
        auto child = pathAt<VTRLRelatedFile>("/home/u/.config/foo/a.conf", 10);
        child->setType(2);
        child->setParent(self);
        // The link down to the child and the link up to its parent are set separately; both are
        // needed for a consistent tree.
        r.children().append(child);
        auto second = pathAt<VTRLRelatedFile>("/home/u/.config/foo/b.conf", 20);
        second->setParent(self);
        r.children().append(second);
    });
    // A node with a parent (kept alive here: the parent owns its children, not the reverse).
    static const auto parent = pathAt<VTRLRelatedFile>("/home/u/.config");
    // The parent's children are not told of this node, so only the link upwards is covered. The
    // static needs no capture.
    list << make<VTRLRelatedFile>("VTRLRelatedFile-child", [](VTRLRelatedFile& r) {
        r.setURL(file("/home/u/.config/bar"));
        r.setParent(parent);
    });
    list << make<VTRLDuplicate>("VTRLDuplicate-full",
                                [](VTRLDuplicate& d) { fillPath(d, "/home/u/copy.jpg"); });
    list << make<VTRLRelic>("VTRLRelic-full", [](VTRLRelic& r) {
        fillPath(r, "/home/u/.local/share/gone");
        // The application is completed before it is handed to the relic.
        auto gone = pathAt<VTRLApplicationBundle>("/Applications/Gone.app");
        gone->setIdentifier("com.example.gone");
        gone->setIsRelic(true);
        r.setApplications({gone});
        r.setIsPossibleRelic(true);
    });
    list << make<VTRLMobileDeviceBackup>("VTRLMobileDeviceBackup-full", [](VTRLMobileDeviceBackup& b) {
        fillPath(b, "/home/u/Backups/0000-1111");
        b.setDeviceName("phone");
        b.setDeviceDisplayName("My Phone");
        b.setOsVersion("17.1");
        // Differs from the dates set by fillPath(), so the backup's own date cannot be mistaken
        // for one of them.
        b.setDate(at(1690000000));
        b.setDisplayName("My Phone, 2023");
    });
    list << make<VTRLContainer>("VTRLContainer-full", [](VTRLContainer& c) {
        fillPath(c, "/home/u/Library/Containers/com.example.foo");
        c.setBundleIdentifier("com.example.foo");
        c.setName("Foo");
        c.setApplication(file("/Applications/Foo.app"));
        const QString data = "/home/u/Library/Containers/com.example.foo/Data";
        // The sizes under Documents add up to 300, while the single path under Caches has none.
        // That covers a part with known sizes and one without.
        c.setContents({part(VTRLContainerContent::Documents, data + "/Documents",
                            {pathAt<VTRLFile>(data + "/Documents/a.txt", 100),
                             pathAt<VTRLDirectory>(data + "/Documents/Sub", 200)}),
                       part(VTRLContainerContent::Caches, data + "/Library/Caches",
                            {pathAt<VTRLPath>(data + "/Library/Caches/x")})});
    });
    list << make<VTRLContainerContent>("VTRLContainerContent-full", [](VTRLContainerContent& c) {
        c.setType(VTRLContainerContent::Preferences);
        c.setDirectoryURL(file("/home/u/Library/Containers/c/Data/Library/Preferences"));
        // Two sizes that add up to 312.
        c.setRootPaths(
            {pathAt<VTRLFile>("/home/u/Library/Containers/c/Data/Library/Preferences/c.plist", 300),
             pathAt<VTRLFile>("/home/u/Library/Containers/c/Data/Library/Preferences/d.plist", 12)});
    });
    // The size set apart from the root paths' sum, and none: a read archive keeps the sum.
    list << make<VTRLContainerContent>("VTRLContainerContent-sizeSet", [](VTRLContainerContent& c) {
        c.setRootPaths({pathAt<VTRLFile>("/home/u/c.plist", 300)});
        // Set after the root paths, so that 7 is the last word and not their 300.
        c.setFilesize(7);
    });
    list << make<VTRLContainerContent>("VTRLContainerContent-sizeUnknown", [](VTRLContainerContent& c) {
        c.setRootPaths({pathAt<VTRLFile>("/home/u/c.plist", 300)});
        // Replaces the size with an unknown one although the root path has 300.
        c.setFilesize(std::nullopt);
    });
    list << make<VTRLLanguage>("VTRLLanguage-full", [](VTRLLanguage& l) {
        l.setCode("de");
        l.setDisplayName("German");
        l.setPacks({pathAt<VTRLDirectory>("/usr/share/locale/de", 5000),
                    pathAt<VTRLDirectory>("/usr/share/help/de", 700)});
        // Matches the packs, 5000 + 700, but is set explicitly.
        l.setFilesize(5700);
        l.setSelected(false);
    });
    list << make<VTRLVolume>("VTRLVolume-full", [](VTRLVolume& v) {
        fillPath(v, "/media/u/Disk");
        v.setBlessed(true);
        v.setActiveSystemVolume(false);
        v.setNetworkVolume(false);
        // The counts leave 750000000 bytes between total and free.
        v.setTotalBytes(1000000000);
        v.setFreeBytes(250000000);
        v.setTimeMachineVolume(true);
        v.setDiskImageURL(file("/home/u/disk.img"));
        v.setIdentifier("sdb1");
        v.setUuid("0A1B-2C3D");
        v.setSourceURL(file("/Volumes/Disk"));
    });
    // Byte counts past the archive's signed integers are not written; free above total.
    list << make<VTRLVolume>("VTRLVolume-hugeCounts", [](VTRLVolume& v) {
        v.setURL(file("/media/u/Huge"));
        // The cast comes before the addition, since adding 1 to the largest qint64 would overflow.
        // The result is 9223372036854775808, one more than the archive's integers can hold.
        v.setTotalBytes(quint64(std::numeric_limits<qint64>::max()) + 1);
        // The largest quint64, far above the total, so subtracting it from the total would wrap
        // around in unsigned arithmetic.
        v.setFreeBytes(std::numeric_limits<quint64>::max());
        v.setBlessed(false);
    });
    return list;
}

// Gives the volumes of instances a device, as the volume manager does.
struct Devices
{
    // Keeps the devices alive for as long as this object exists, which must cover the time the
    // volumes are described.
    std::vector<VTRLDevicePtr> devices;

    // Each volume in the list, including the empty one, gets a separate device with the same
    // identifier. Other instances are passed over by the cast.
    explicit Devices(const QList<Instance>& list)
    {
        for (const Instance& instance : list) {
            if (auto volume = std::dynamic_pointer_cast<VTRLVolume>(instance.object)) {
                auto device = std::make_shared<VTRLDevice>();
                device->setIdentifier("sdb");
                device->setVolumes({volume});
                devices.push_back(device);
            }
        }
    }
};

// The text fixture of an instance: its notices, its keys, its copy's keys and the keys of
// the object read back from its archive.
QString describeInstance(const Instance& instance, const QByteArray& archive)
{
    QString text =
        QStringLiteral("notices: ") + instance.notices.join(QStringLiteral(", ")) + QLatin1Char('\n');
    text += QStringLiteral("value:\n") + describeKeys(*instance.object);
    // The copy is described in full next to the original, so a field that copying drops shows as a
    // missing line in this section.
    text += QStringLiteral("copy:\n") + describeKeys(*instance.object->copy());
    // Asks for the common base class, so one call serves each kind of object. An archive that
    // cannot be read gives "none" and not a crash.
    const auto decoded = VTRLModelArchiving::unarchivedRoot<VTRLModelObject>(archive);
    text += QStringLiteral("decoded:\n") + (decoded ? describeKeys(*decoded) : QStringLiteral("none\n"));
    return text;
}

// A missing file gives empty bytes. As the archives compared are asserted not to be empty, a
// missing fixture shows up as a difference.
QByteArray readFixture(const QString& name)
{
    QFile f(kFixtures + QLatin1Char('/') + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writingFixtures()
{
    // Only the variable's presence counts, so setting it to 0 or to nothing also turns writing on.
    return qEnvironmentVariableIsSet("VANTREL_WRITE_MODEL_FIXTURES");
}

void writeFixture(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(kFixtures);
    QFile f(kFixtures + QLatin1Char('/') + name);
    // The assertion records a failure and returns from this helper only; the caller's loop goes on
    // with the next fixture.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
    f.write(bytes);
}

} // namespace

TEST(ModelFixtures, ArchivesAreThoseOfTheFixturesByteForByte)
{
    const QList<Instance> list = instances();
    // Has to stand before the loop, so that the volumes have their device when they are archived
    // and described, and stays in scope until the loop is done.
    const Devices devices(list);
    for (const Instance& instance : list) {
        SCOPED_TRACE(instance.name.toStdString());
        const QByteArray archive = VTRLModelArchiving::archivedData(instance.object);
        // Ends the whole test, also when fixtures are being written, so an empty archive is not
        // stored as one.
        ASSERT_FALSE(archive.isEmpty());
        const QByteArray text = describeInstance(instance, archive).toUtf8();
        if (writingFixtures()) {
            writeFixture(instance.name + QStringLiteral(".archive"), archive);
            writeFixture(instance.name + QStringLiteral(".txt"), text);
            continue;
        }
        // Does not stop on a difference, so the text below is still compared and can show which
        // key lies behind changed bytes.
        EXPECT_EQ(archive, readFixture(instance.name + QStringLiteral(".archive"))) << "the archive";
        // Compared as text, so that a failure shows the lines that differ.
        EXPECT_EQ(QString::fromUtf8(text),
                  QString::fromUtf8(readFixture(instance.name + QStringLiteral(".txt"))))
            << "the keys, the copy, the notices or the object read back";
    }
}

// An object read from a fixture writes the fixture again, and so does its copy. Where
// reading fills in a value (a container part without a stored size takes the sum of its
// root paths), what it writes is the fixture's ".reread.archive".
TEST(ModelFixtures, EachFixtureReadsBackAndWritesTheSameBytes)
{
    // Works from the files and not from instances(), so a fixture is checked even if nothing makes
    // its object any more. The glob also matches "X.reread.archive"; the expression keeps only
    // names whose first dot begins ".archive". When writing, the previous test must have run first
    // to put the files there.
    const QStringList names = QDir(kFixtures)
                                  .entryList({QStringLiteral("*.archive")}, QDir::Files, QDir::Name)
                                  .filter(QRegularExpression(QStringLiteral("^[^.]*\\.archive$")));
    // Without this, an empty or missing directory would let the loop run zero times and the test
    // pass.
    ASSERT_FALSE(names.isEmpty()) << "no fixtures in " << kFixtures.toStdString();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray fixture = readFixture(name);
        bool ok = false;
        const QVariant root = VTRLModelArchiving::unarchivedObject(fixture, &ok);
        ASSERT_TRUE(ok);
        const auto object = VTRLModelArchiving::objectOf<VTRLModelObject>(root);
        ASSERT_TRUE(object);
        // Writes the object as it was read, with no setter called in between, so any difference
        // comes from reading or writing.
        const QByteArray written = VTRLModelArchiving::archivedData(object);
        // Works on a copy of the name: "VTRLPath-full.archive" becomes
        // "VTRLPath-full.reread.archive".
        const QString reread =
            QString(name).replace(QStringLiteral(".archive"), QStringLiteral(".reread.archive"));
        if (writingFixtures()) {
            // A second file is written only where the bytes differ; its absence means that the
            // fixture itself is expected.
            if (written != fixture)
                writeFixture(reread, written);
            continue;
        }
        const QByteArray expected =
            QFile::exists(kFixtures + QLatin1Char('/') + reread) ? readFixture(reread) : fixture;
        EXPECT_EQ(written, expected);
        // The copy is held to the same bytes as the object, so a field that is archived but not
        // copied would fail here.
        EXPECT_EQ(VTRLModelArchiving::archivedData(object->copy()), expected) << "its copy";
    }
}
