// The duplicates filter: its predicate over fixture groups of known kinds and sizes, and
// its view, made the first time the popover shows it.
#include "tests/app/panes/diskspace/DuplicateFilesFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/views/VTRLPopover.h"
#include "app/panes/diskspace/VTRLDuplicatesGroupsFilterViewController.h"
#include "app/panes/diskspace/VTRLDuplicatesGroupsFilterViewControllerDelegate.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QValidator>

#include <gtest/gtest.h>

#include <map>

using DuplicateFilesFixtures::groupOf;
using DuplicateFilesFixtures::writeSizedFile;
using Filter = VTRLDuplicatesGroupsFilterViewController;

namespace {

// The unit of the fixture sizes: kMiB - 1 and kMiB are 1,048,575 and 1,048,576 bytes, one on each
// side of a minimum size of 1.
constexpr qint64 kMiB = 1 << 20;

// Reads the mask back from the controller inside the call, so an entry is the value the controller
// already holds when it tells its delegate. The count and the list grow together, which lets a
// test skip the masks of earlier calls by their number.
class FilterDelegate : public QObject, public VTRLDuplicatesGroupsFilterViewControllerDelegate
{
public:
    void duplicatesGroupsFilterViewControllerFilterDidChange(Filter* controller) override
    {
        ++told;
        masks << controller->typeIdentifiers();
    }
    int told = 0;
    QList<int> masks;
};

class DuplicatesGroupsFilter : public testing::Test
{
protected:
    void SetUp() override
    {
        // The check on the type names the fixture at fault here, where otherwise it would show up
        // later as a puzzling list of kept groups. The lambda returns nothing because ASSERT
        // macros need a void function.
        const auto add = [&](const QString& name, const QString& path) {
            groups[name] = groupOf({path});
            ASSERT_FALSE(groups[name]->uti().isEmpty()) << name.toStdString();
        };
        const QString home = fx.home();
        add("data", writeSizedFile(home + "/x.bin", 10, 0));
        add("under 1 MiB", writeSizedFile(home + "/under.bin", kMiB - 1, 0));
        add("1 MiB", writeSizedFile(home + "/one.bin", kMiB, 0));
        add("png", writeSizedFile(home + "/a.png", 100));
        add("2 MiB png", writeSizedFile(home + "/big.png", 2 * kMiB));
        add("mp3", writeSizedFile(home + "/s.mp3", 100));
        add("mp4", writeSizedFile(home + "/m.mp4", 100));
        add("text", writeSizedFile(home + "/t.txt", 100));
        add("docx", writeSizedFile(home + "/d.docx", 100));
        add("folder", fx.mkdir(home + "/Folder"));
        // The package is a directory with its property list inside; the group is then made of the
        // directory's path, not of the file in it.
        fx.writeFile(home + "/X.app/Contents/Info.plist", "<plist version=\"1.0\"><dict/></plist>");
        add("package", home + "/X.app");
    }

    // The names of the groups the predicate keeps, in name order.
    QStringList kept(quint64 minSize, int kinds) const
    {
        // The predicate takes the group wrapped in a variant, not the group itself. The map is
        // walked in key order, so expected lists must be written in that order too, digits before
        // letters.
        const Filter::Predicate keeps = Filter::filter(minSize, kinds);
        QStringList names;
        for (const auto& [name, group] : groups)
            if (keeps(VTRLModelObject::variant(group)))
                names << name;
        return names;
    }

    DuplicateFilesFixtures::AppStrings strings;
    FixtureTree fx;
    std::map<QString, std::shared_ptr<VTRLDuplicatesGroup>> groups;
};

TEST_F(DuplicatesGroupsFilter, KeepsTheGroupsOfTheChosenSizeAndKinds)
{
    const QStringList data{"1 MiB", "2 MiB png", "data", "docx", "mp3", "mp4", "png", "text", "under 1 MiB"};
    // Other is one of the bits in AllKinds, yet the folder and the package pass only when Other
    // stands alone. The predicate is therefore not a plain union of the chosen kinds, and the
    // first and fourth cases hold the two results apart.
    const struct
    {
        const char* what;
        quint64 minSize;
        int kinds;
        QStringList kept;
    } cases[] = {
        {"the defaults keep every data group, not folders or packages", 0, Filter::AllKinds, data},
        {"no kind chosen is every kind", 0, 0, data},
        {"a minimum of 1 keeps 1,048,576 bytes and more", 1, Filter::AllKinds, {"1 MiB", "2 MiB png"}},
        {"other alone keeps what is none of the seven types, packages and folders too",
         0,
         Filter::Other,
         {"1 MiB", "data", "folder", "package", "under 1 MiB"}},
        {"images and documents", 0, Filter::Image | Filter::Text, {"2 MiB png", "docx", "png", "text"}},
        {"audio and video", 0, Filter::Audio | Filter::Video, {"mp3", "mp4"}},
        {"size and kind must both hold", 5, Filter::Image, {}},
        {"a 2 MiB image passes a 2 MB minimum", 2, Filter::Image, {"2 MiB png"}},
        {"the largest minimum", Filter::kMaximumMinSize, Filter::AllKinds, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kept(c.minSize, c.kinds), c.kept) << c.what;
}

TEST_F(DuplicatesGroupsFilter, ThePopoverMakesTheViewOnceWhichResetsAndTellsTheDelegate)
{
    Filter filter;
    FilterDelegate delegate;
    filter.setDelegate(&delegate);
    // Before the view: the values alone; 0 and 0 keep what the defaults keep.
    EXPECT_EQ(filter.minSize(), 0u);
    EXPECT_EQ(filter.typeIdentifiers(), 0);
    EXPECT_FALSE(filter.isViewLoaded());
    // A reset works without a view: it sets the full mask and tells the delegate once.
    filter.reset();
    EXPECT_EQ(filter.typeIdentifiers(), Filter::AllKinds);
    EXPECT_EQ(delegate.told, 1);

    QWidget anchor;
    anchor.resize(80, 30);
    anchor.show();
    VTRLPopover popover;
    popover.setContentViewController(&filter);
    // Showing the popover loads the view, and loading resets the filter, which is the second call
    // to the delegate.
    popover.showRelativeToRect(anchor.rect(), &anchor, VTRLPopover::Edge::MaxY);
    ASSERT_TRUE(filter.isViewLoaded());
    EXPECT_EQ(popover.contentView(), filter.view());
    EXPECT_EQ(delegate.told, 2) << "made and reset once";
    for (QCheckBox* box : {filter.audioCheckBox(), filter.videoCheckBox(), filter.imageCheckBox(),
                           filter.textCheckBox(), filter.otherCheckBox()})
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_EQ(filter.sizeTextField()->text(), QStringLiteral("0"));
    EXPECT_TRUE(popover.grab().save(DuplicateFilesFixtures::reviewFolder() + "/filter-popover.png"));
    popover.hide();
    popover.showRelativeToRect(anchor.rect(), &anchor, VTRLPopover::Edge::MaxY);
    EXPECT_EQ(delegate.told, 2) << "shown again, not made again";

    // The boxes that are on, ORed in the order audio, video, image, text, other.
    filter.audioCheckBox()->click();
    filter.textCheckBox()->click();
    // The first two masks come from the two resets. The full mask is 31; audio off takes away 1
    // and leaves 30, text off takes away 8 and leaves 22.
    EXPECT_EQ(delegate.masks.mid(2), (QList<int>{30, 22}));
    filter.imageCheckBox()->click();
    filter.videoCheckBox()->click();
    filter.otherCheckBox()->click();
    // From 22, image takes 4, video 2 and other 16, down to 0, which the predicate treats as every
    // kind.
    EXPECT_EQ(filter.typeIdentifiers(), 0);

    // Whole megabytes; a value past the largest minimum is taken as the largest.
    filter.sizeTextField()->setText(QStringLiteral("3"));
    filter.changeMinSize();
    EXPECT_EQ(filter.minSize(), 3u);
    filter.sizeTextField()->setText(QStringLiteral("9999999999999"));
    filter.changeMinSize();
    // The clamped number is also written back to the field, so what is shown and what is used
    // agree.
    EXPECT_EQ(filter.minSize(), Filter::kMaximumMinSize);
    EXPECT_EQ(filter.sizeTextField()->text(), QString::number(Filter::kMaximumMinSize));
    // The validator takes its text and position by non-const reference, so both have to be
    // variables.
    QString fraction = QStringLiteral("1.5");
    int position = 0;
    EXPECT_NE(filter.sizeTextField()->validator()->validate(fraction, position), QValidator::Acceptable)
        << "whole megabytes only";

    // Starts from an empty mask and the largest minimum, so both values and the boxes really have
    // to change back.
    filter.reset();
    EXPECT_EQ(filter.minSize(), 0u);
    EXPECT_EQ(filter.typeIdentifiers(), Filter::AllKinds);
    EXPECT_TRUE(filter.audioCheckBox()->isChecked());
    // The controller is a local object that the popover does not outlive by design of the scope;
    // it is let go here before either is destroyed.
    popover.setContentViewController(nullptr);
}

} // namespace
