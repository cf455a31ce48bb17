/*
 * Builds sample media libraries on disk and checks that a path counts as protected when it is a
 * library or lies inside one. Some kinds are known by the folder's extension alone, others only by
 * a file inside with the right content, so most real samples have a lookalike that must be turned
 * down.
 */
#include "core/protection/VTRLMediaLibraryRevisor.h"

#include "tests/support/FixtureTree.h"

#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>

namespace {

// Creates the parent folder first, since the write needs it. A failed assertion leaves only this
// helper, and the calling test goes on.
void writePlist(const QString& path, const QVariantMap& map, platform::PropertyList::Format format)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(platform::PropertyList::writeFile(path, map, format));
}

} // namespace

TEST(MediaLibraries, LibrariesAndWhatIsInsideThem)
{
    FixtureTree fixture;
    using platform::PropertyList::Format;
    // A music library: its folder holds a readable library description with "Music Folder".
    writePlist(fixture.homePath("Music/iTunes/iTunes Library.xml"), {{"Music Folder", "file:///x"}},
               Format::Xml);
    fixture.writeFile(fixture.homePath("Music/iTunes/iTunes Media/song.m4a"));
    // Readable, but without the "Music Folder" key, so the folder around it is no library.
    writePlist(fixture.homePath("Music/Other/iTunes Library.xml"), {{"Tracks", QVariantMap()}}, Format::Xml);
    fixture.writeFile(fixture.homePath("Music/Other/song.m4a"));
    // A description that cannot be parsed must count as no library and not as an error.
    fixture.writeFile(fixture.homePath("Music/Broken/iTunes Library.xml"), "not a property list");
    // Depth 1 ("/Users") is never taken for a music library.
    writePlist(fixture.path("/Users/iTunes Library.xml"), {{"Music Folder", "x"}}, Format::Binary);
    fixture.writeFile(fixture.path("/Users/loose.m4a"));

    // Nothing here describes the library; the extension of the folder is enough, and the same goes
    // for the iMovie library below.
    fixture.writeFile(fixture.homePath("Pictures/Photos Library.photoslibrary/database/photos.db"));
    fixture.writeFile(fixture.homePath("Movies/iMovie Library.imovielibrary/x"));
    fixture.writeFile(fixture.homePath("Movies/iMovie Theater.theater/Theater.json"));
    // The extension alone does not make a theater: this one lacks the Theater.json that the folder
    // above has.
    fixture.writeFile(fixture.homePath("Movies/Plain.theater/clip.mov"));
    writePlist(fixture.homePath("Pictures/Old.photolibrary/Info.plist"),
               {{"CFBundleGetInfoString", "iPhoto Library 9.0"}}, Format::Binary);
    writePlist(fixture.homePath("Pictures/Alt.MigratedPhotoLibrary/Info.plist"),
               {{"CFBundleGetInfoString", "iPhoto-Mediathek"}}, Format::Xml);
    // Same extension as the accepted Old.photolibrary, but the info string does not name iPhoto.
    // The two accepted strings differ in wording and language and have only that name in common.
    writePlist(fixture.homePath("Pictures/x.photolibrary/Info.plist"),
               {{"CFBundleGetInfoString", "Photo Booth"}}, Format::Xml);
    writePlist(fixture.homePath("Pictures/Edits.aplibrary/Info.plist"),
               {{"CFBundleIdentifier", "com.apple.Aperture.library"}}, Format::Xml);
    // Here the bundle identifier decides, so a folder with the right extension but a foreign
    // identifier is refused.
    writePlist(fixture.homePath("Pictures/Fake.aplibrary/Info.plist"),
               {{"CFBundleIdentifier", "org.example"}}, Format::Xml);

    struct Case
    {
        QString path;
        bool isLibrary;
    };
    // Several paths, such as "Masters" and "Versions", are never created: the answer comes from
    // the folders above them. It does not work upwards, so "Music" and "Pictures" are no libraries
    // although they contain some.
    const Case cases[] = {
        {fixture.homePath("Music/iTunes/iTunes Media/song.m4a"), true},
        {fixture.homePath("Music/iTunes"), true},
        {fixture.homePath("Music"), false},
        {fixture.homePath("Music/Other/song.m4a"), false},
        {fixture.homePath("Music/Broken/x"), false},
        {fixture.path("/Users/loose.m4a"), false},
        {fixture.homePath("Pictures/Photos Library.photoslibrary/database/photos.db"), true},
        {fixture.homePath("Pictures/Photos Library.photoslibrary"), true},
        {fixture.homePath("Movies/iMovie Library.imovielibrary/x"), true},
        {fixture.homePath("Movies/iMovie Theater.theater"), true},
        {fixture.homePath("Movies/Plain.theater/clip.mov"), false},
        {fixture.homePath("Pictures/Old.photolibrary/Masters"), true},
        {fixture.homePath("Pictures/Alt.MigratedPhotoLibrary"), true},
        {fixture.homePath("Pictures/x.photolibrary/Masters"), false},
        {fixture.homePath("Pictures/Edits.aplibrary/Versions"), true},
        {fixture.homePath("Pictures/Fake.aplibrary"), false},
        {fixture.homePath("Pictures"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VTRLMediaLibraryRevisor::isMediaLibraryAtURL(QUrl::fromLocalFile(c.path)), c.isLibrary)
            << c.path.toStdString();
    // An empty URL and a web address are refused, the latter in spite of its library extension.
    EXPECT_FALSE(VTRLMediaLibraryRevisor::isMediaLibraryAtURL(QUrl()));
    EXPECT_FALSE(
        VTRLMediaLibraryRevisor::isMediaLibraryAtURL(QUrl(QStringLiteral("https://x/y.photoslibrary"))));
}
