// The sort popover: its first use, the stored choice (and what counts as none), the sort
// descriptors it hands to the array controller, where the popover opens and how it closes.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLPopover.h"
#include "app/kit/views/VTRLSortController.h"
#include "app/kit/views/VTRLTextField.h"
#include "core/model/VTRLPath.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"

#include <QComboBox>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace KitCellFixtures;
using platform::UserDefaults;

namespace {

// The stored value under this name is a map of "key" and "ascending". The tests write it by hand
// before update() or load(), or read it back after a choice.
const QString kAutosave = QStringLiteral("FontsSorting");

// A home of its own with the user defaults of a test domain in it.
struct SortFixture
{
    // Declared first, so the home exists before the two controllers are built and is removed only
    // after they are gone.
    FixtureTree fx;
    VTRLArrayController controller;
    VTRLSortController sort;

    SortFixture()
    {
        // The domain is set before setAutosaveName(), so a stored choice is looked up in the
        // test's own defaults.
        UserDefaults::setStandardDomain(QStringLiteral("com.example.sorting"));
        sort.setController(&controller);
        sort.setAutosaveName(kAutosave);
        // Each option pairs the key path to sort by with the string table key of its title. The
        // pop-up keeps the key path as item data, which is how choose() finds an item.
        sort.setOptions({{QStringLiteral("localizedFilename"), QStringLiteral("_SORT_FILENAME_LABEL_")},
                         {QStringLiteral("filesize"), QStringLiteral("_SORT_SIZE_LABEL_")},
                         {QStringLiteral("modificationDate"), QStringLiteral("_SORT_DATE_LABEL_")}});
    }
    // The destructor body runs before the members go, so the domain is switched while the home
    // still exists.
    ~SortFixture() { UserDefaults::setStandardDomain(QString()); }
    QStringList titles() const
    {
        QStringList titles;
        for (int i = 0; i < sort.keyPopupButton()->count(); ++i)
            titles.append(sort.keyPopupButton()->itemText(i));
        return titles;
    }
    // The user picks a key in the pop-up.
    void choose(const QString& key)
    {
        // Looked up by key and not by position, because the items are ordered by title. A failed
        // assertion returns from this helper only, and the calling test goes on.
        const int index = sort.keyPopupButton()->findData(key);
        ASSERT_GE(index, 0);
        sort.keyPopupButton()->setCurrentIndex(index);
        // Qt emits activated() only for a choice by the user, not for setCurrentIndex(), so the
        // signal is sent by hand.
        emit sort.keyPopupButton()->activated(index);
    }
};

// Wraps a path in a variant, the form in which the array controller takes its content. Name and
// size are what the tests sort by; the image stays null.
QVariant pathWith(const QString& name, quint64 size)
{
    auto path = std::make_shared<VTRLPath>();
    fillPath(*path, name, size, QImage());
    return VTRLModelObject::variant(path);
}

// Reads the names in the order the controller's descriptors give. Each arranged object must be a
// VTRLPath, since the cast back is used directly.
QStringList arrangedNames(const VTRLArrayController& controller)
{
    QStringList names;
    for (const QVariant& object : controller.arrangedObjects())
        names.append(
            std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(object))->localizedFilename());
    return names;
}

// A pane's bottom bar with the sort button at its right, in a shown window.
struct BarWindow
{
    // Must come before the bar, which is created as its child and is deleted with it.
    QWidget window;
    VTRLButtonBar* bar = new VTRLButtonBar(&window);
    VTRLButtonBarButton* button;

    BarWindow(VTRLSortController& sort, const QPoint& position)
    {
        window.setGeometry(QRect(position, QSize(420, 300)));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the spare height and pushes the bar to the bottom. At y 300 with a
        // height of 300, the 46 pixel bar starts at about y 554, which leaves room above it for
        // the popover.
        layout->addStretch();
        layout->addWidget(bar);
        bar->setFixedHeight(46);
        button = sort.buttonBarButton();
        bar->setButtons({button});
        window.show();
        // Clicks and global positions need a window that is really on the screen. An EXPECT is
        // used because the ASSERT macros return a value-less result and cannot stand in a
        // constructor.
        EXPECT_TRUE(waitUntilExposed(&window));
    }
};

} // namespace

TEST(SortController, FirstUseShowsTheFilenameAscendingWithTheItemsSortedByTitle)
{
    SortFixture f;
    // Nothing is stored in the new home, so this shows the defaults.
    f.sort.update();
    EXPECT_EQ(f.sort.sortKey(), QStringLiteral("localizedFilename"));
    EXPECT_TRUE(f.sort.ascending());
    EXPECT_EQ(f.sort.label()->stringValue(),
              KitStrings::localizedString(QStringLiteral("_SORT_VIEW_LABEL_")));
    EXPECT_EQ(f.sort.ascendingCheckBox()->cell()->title(),
              KitStrings::localizedString(QStringLiteral("_SORT_VIEW_ASCENDING_LABEL_")));

    // Titles the string table lacks are their keys: sorted as people read, whatever the case.
    f.sort.setOptions({{QStringLiteral("a"), QStringLiteral("gamma")},
                       {QStringLiteral("b"), QStringLiteral("Delta")},
                       {QStringLiteral("c"), QStringLiteral("beta")},
                       {QStringLiteral("d"), QStringLiteral("Alpha")}});
    f.sort.update();
    // A plain comparison of character codes would put the capitals first: Alpha, Delta, beta,
    // gamma.
    EXPECT_EQ(f.titles(), (QStringList{"Alpha", "beta", "Delta", "gamma"}));
    // The key has to move with its title: "beta" was given third and is now at index 1, still with
    // the key "c".
    EXPECT_EQ(f.sort.keyPopupButton()->itemData(1).toString(), QStringLiteral("c"));
    EXPECT_EQ(f.sort.view()->objectName(), QStringLiteral("SortView"));
}

TEST(SortController, AStoredKeyNoLongerOfferedKeepsTheSelectionButRestoresTheDirection)
{
    SortFixture f;
    UserDefaults::standard().setValue(kAutosave, QVariantMap{{"key", "filesize"}, {"ascending", false}});
    f.sort.update();
    EXPECT_EQ(f.sort.sortKey(), QStringLiteral("filesize"));
    EXPECT_FALSE(f.sort.ascending());

    f.choose(QStringLiteral("modificationDate"));
    // Written after choose(), which stores its own choice under the same name and would overwrite
    // this one. The direction was descending until now, so the ascending result below can only
    // come from load().
    UserDefaults::standard().setValue(kAutosave, QVariantMap{{"key", "gone"}, {"ascending", true}});
    f.sort.load();
    EXPECT_EQ(f.sort.sortKey(), QStringLiteral("modificationDate"));
    EXPECT_TRUE(f.sort.ascending());
}

TEST(SortController, MalformedStoredChoicesCountAsNone)
{
    // Every value carries "filesize" or false, neither of which is a default. A choice accepted
    // only in part would therefore show in one of the two expectations below.
    const QList<std::pair<const char*, QVariant>> cases = {
        {"a text", QVariant(QStringLiteral("filesize"))},
        {"a list", QVariant(QVariantList{"filesize", false})},
        {"no key", QVariant(QVariantMap{{"ascending", false}})},
        {"a number for the key", QVariant(QVariantMap{{"key", 5}, {"ascending", false}})},
        {"a text for the direction", QVariant(QVariantMap{{"key", "filesize"}, {"ascending", "NO"}})},
        {"no direction", QVariant(QVariantMap{{"key", "filesize"}})},
    };
    for (const auto& [what, value] : cases) {
        SCOPED_TRACE(what);
        // A new fixture for each case, so that neither the selection nor the defaults of the case
        // before can hide a failure.
        SortFixture f;
        UserDefaults::standard().setValue(kAutosave, value);
        f.sort.update();
        EXPECT_EQ(f.sort.sortKey(), QStringLiteral("localizedFilename"));
        EXPECT_TRUE(f.sort.ascending());
    }
}

TEST(SortController, ChoosingSizeDescendingSortsBySizeThenByNameAndStoresTheChoice)
{
    SortFixture f;
    f.controller.setContent({pathWith("b", 10), pathWith("a", 30), pathWith("C", 10), pathWith("d", 20)});
    // The name descending with the default comparison is nothing the sort controller produces
    // here, so any sorting done by update() would show as a difference.
    const QList<VTRLSortDescriptor> before = {VTRLSortDescriptor(QStringLiteral("localizedFilename"), false)};
    f.controller.setSortDescriptors(before);
    f.sort.update();
    EXPECT_EQ(f.controller.sortDescriptors(), before) << "update does not sort";

    BarWindow shown(f.sort, QPoint(100, 300));
    QTest::mouseClick(shown.button, Qt::LeftButton);
    // The popover is open before the key is chosen and the check box is clicked, as it would be
    // for a user.
    ASSERT_TRUE(waitUntil([&] { return f.sort.popover()->isVisible(); }));
    f.choose(QStringLiteral("filesize"));
    // b and C tie at 10 and are ordered by name ignoring case, then follow d with 20 and a with
    // 30. A case-sensitive comparison would put C before b.
    EXPECT_EQ(arrangedNames(f.controller), (QStringList{"b", "C", "d", "a"}));
    QTest::mouseClick(f.sort.ascendingCheckBox(), Qt::LeftButton);
    EXPECT_FALSE(f.sort.ascending());
    // Only the size is reversed: 30, 20, then the two tens, still b before C. Reversing the whole
    // list would have given a, d, C, b.
    EXPECT_EQ(arrangedNames(f.controller), (QStringList{"a", "d", "b", "C"}))
        << "equal sizes by name, ascending";
    EXPECT_EQ(f.controller.sortDescriptors(),
              (QList<VTRLSortDescriptor>{
                  VTRLSortDescriptor(QStringLiteral("filesize"), false),
                  VTRLSortDescriptor(QStringLiteral("localizedFilename"), true,
                                     VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive)}));
    // The whole map is compared, so the stored form is fixed as well: the key as text and the
    // direction as a boolean, which is what loading accepts.
    EXPECT_EQ(UserDefaults::standard().value(kAutosave),
              QVariant(QVariantMap{{"key", "filesize"}, {"ascending", false}}));

    // The direction stays descending from the click above and now applies to the name itself. No
    // second descriptor follows, as the name would only break ties with itself.
    f.choose(QStringLiteral("localizedFilename"));
    EXPECT_EQ(f.controller.sortDescriptors(), QList<VTRLSortDescriptor>{VTRLSortDescriptor(
                                                  QStringLiteral("localizedFilename"), false,
                                                  VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive)})
        << "the file name alone";
    EXPECT_EQ(arrangedNames(f.controller), (QStringList{"d", "C", "b", "a"}));
}

TEST(SortController, OnlyTheKeysNamedPutMissingValuesLast)
{
    SortFixture f;
    f.sort.setMissingValuesLastKeys({QStringLiteral("modificationDate")});
    f.sort.update();
    // The tie-breaker expected behind the other keys. It is ascending and never asks for missing
    // values last, whatever the main key does.
    const VTRLSortDescriptor byName(QStringLiteral("localizedFilename"), true,
                                    VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive);
    struct Case
    {
        const char* key;
        QList<VTRLSortDescriptor> expected;
    };
    const Case cases[] = {
        {"modificationDate",
         {VTRLSortDescriptor(QStringLiteral("modificationDate")).withMissingValuesLast(), byName}},
        {"filesize", {VTRLSortDescriptor(QStringLiteral("filesize")), byName}},
        {"localizedFilename", {byName}},
    };
    // One fixture serves all the cases, because each choice replaces the descriptors of the one
    // before.
    for (const Case& c : cases) {
        f.choose(QLatin1String(c.key));
        EXPECT_EQ(f.controller.sortDescriptors(), c.expected) << c.key;
    }
}

TEST(SortController, WithoutAnAutosaveNameNothingIsReadOrWritten)
{
    SortFixture f;
    f.sort.setAutosaveName(QString());
    // A well-formed choice under the same name the controller was just given. If it were read, the
    // size descending would show instead of the defaults.
    UserDefaults::standard().setValue(QString(), QVariantMap{{"key", "filesize"}, {"ascending", false}});
    // Taken after the line above, so the comparison at the end sees only what the controller
    // writes, under whatever name.
    const QVariantMap stored = UserDefaults::standard().dictionaryRepresentation();
    f.sort.update();
    EXPECT_EQ(f.sort.sortKey(), QStringLiteral("localizedFilename"));
    EXPECT_TRUE(f.sort.ascending());
    f.choose(QStringLiteral("filesize"));
    ASSERT_FALSE(f.controller.sortDescriptors().isEmpty());
    // Sorting itself must go on working; only the storing is left out.
    EXPECT_EQ(f.controller.sortDescriptors().first().keyPath(), QStringLiteral("filesize"));
    EXPECT_EQ(UserDefaults::standard().dictionaryRepresentation(), stored);
}

TEST(SortController, TheButtonOpensThePopoverAboveItAndAPressOutsideClosesIt)
{
    // The application's own icons and texts, for the picture.
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
    // Runs on every way out, also when an ASSERT returns early. Being declared before the fixture
    // and the window, it runs after both are destroyed.
    const auto restore = qScopeGuard([] { platform::Bundle::setMainBundlePath(QString()); });
    SortFixture f;
    f.sort.update();
    BarWindow shown(f.sort, QPoint(100, 300));
    EXPECT_EQ(shown.button->buttonAlignment(), 1);
    EXPECT_EQ(shown.button->cell()->title(),
              KitStrings::localizedString(QStringLiteral("_SORT_VIEW_SORT_LABEL_")));
    QTest::mouseClick(shown.button, Qt::LeftButton);
    VTRLPopover* popover = f.sort.popover();
    ASSERT_TRUE(waitUntil([&] { return popover->isVisible(); }));
    // The popover's geometry is in screen coordinates, so the button's corner is mapped to them
    // before the two are compared.
    const QRect buttonRect(shown.button->mapToGlobal(QPoint(0, 0)), shown.button->size());
    EXPECT_LE(popover->geometry().bottom(), buttonRect.top()) << "above the button";
    // Two pixels of play for the rounding of the centres of odd and even widths.
    EXPECT_NEAR(popover->geometry().center().x(), buttonRect.center().x(), 2);

    // The picture for review: the window with the popover where it opened.
    const QRect area = shown.window.geometry().united(popover->geometry()).adjusted(-8, -8, 8, 8);
    // Window and popover are both drawn at their screen position less the corner of the area, so
    // the picture keeps them as they stood to each other, with a margin of 8 pixels.
    QImage picture(area.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(90, 90, 90));
    {
        // The inner block ends the painter before the image is saved. The popover is drawn second
        // so that it lies on top.
        QPainter painter(&picture);
        painter.drawPixmap(shown.window.geometry().topLeft() - area.topLeft(), shown.window.grab());
        painter.drawPixmap(popover->geometry().topLeft() - area.topLeft(), popover->grab());
    }
    EXPECT_TRUE(picture.save(reviewFolder() + QStringLiteral("/sort-popover.png")));

    QWidget* grabber = QWidget::mouseGrabber();
    // A point near the window's top left corner, expressed in the popover's coordinates, where it
    // falls outside the popover's own rectangle.
    const QPoint outside = popover->mapFromGlobal(shown.window.mapToGlobal(QPoint(20, 20)));
    // A test event goes straight to the widget named and skips the redirection a mouse grab would
    // cause, so the press is handed to the grabber, or to the popover when there is none.
    QTest::mousePress(grabber ? grabber : popover, Qt::LeftButton, {}, outside);
    EXPECT_TRUE(waitUntil([&] { return !popover->isVisible(); }));
    // The button goes up again, so that no later test starts with it held.
    QTest::mouseRelease(&shown.window, Qt::LeftButton, {}, QPoint(20, 20));
}

TEST(SortController, ThePopoverGoesBelowWhenThereIsNoRoomAbove)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize size(200, 120);
    struct Case
    {
        const char* what;
        QRect anchor;
        // MinY asks for the side above the anchor, MaxY for the one below.
        VTRLPopover::Edge edge;
        QPoint topLeft;
    };
    // The popover is centred on the anchor with a gap of 2. With room above, x is 420 - 100 = 320
    // and y is 500 - 2 - 120 = 378. For the anchor at 60 the top would be -62, so it goes below,
    // to 60 + 30 + 2 = 92. At the right edge, x would be 880 and the popover would end at 1080, so
    // it is moved back to 1000 - 200 - 2 = 798.
    const QList<Case> cases = {
        {"room above", QRect(400, 500, 40, 30), VTRLPopover::Edge::MinY, QPoint(320, 378)},
        {"none above", QRect(400, 60, 40, 30), VTRLPopover::Edge::MinY, QPoint(320, 92)},
        {"below asked", QRect(400, 500, 40, 30), VTRLPopover::Edge::MaxY, QPoint(320, 532)},
        {"kept on the screen across", QRect(960, 500, 40, 30), VTRLPopover::Edge::MinY, QPoint(798, 378)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VTRLPopover::frameRelativeToRect(size, c.anchor, screen, c.edge), QRect(c.topLeft, size));
    }
}
