#pragma once

#include "tests/app/panes/diskspace/DiskUsageTreeFixtures.h"

#include "app/panes/diskspace/VTRLDiskUsageNodeLayout.h"
#include "app/panes/diskspace/VTRLDiskUsagePathViewDelegate.h"
#include "app/panes/diskspace/VTRLDiskUsageViewDelegate.h"
#include "platform/plist/Bundle.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QObject>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

// What the map view's, the tooltip's and the path bar's tests share.
namespace DiskUsageViewFixtures {

// build/Testing/Temporary/diskspace, made when missing.
inline QString reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/diskspace");
    QDir().mkpath(folder);
    return folder;
}

// Tests that read the application's texts and icons: its bundle is the main one.
class AppBundleTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE)); }
    void TearDown() override { platform::Bundle::setMainBundlePath(QString()); }
};

// A package: one leaf of its whole size.
inline VTRLDiskUsageNode* package(DiskUsageTree& tree, VTRLDiskUsageNode* parent, const QString& name,
                                  quint64 size)
{
    VTRLDiskUsageItemFacts facts;
    facts.isPackage = true;
    facts.isDirectory = true;
    auto node = diskUsageNodeCreate(diskUsageNodeURL(parent)->toLocalFile() + u'/' + name, parent->depth + 1,
                                    &tree.options, facts);
    node->size = size;
    VTRLDiskUsageNode* made = node.get();
    diskUsageNodeAddChild(parent, std::move(node));
    return made;
}

// The tree updated and laid out as the controller leaves it.
inline void finish(DiskUsageTree& tree)
{
    tree.update();
    diskUsageNodeLayoutRoot(tree.root.get());
}

// Mouse events sent straight to the widget, the pointer's global position beside it.
inline void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& at,
                      Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
                                         ? Qt::MouseButtons(button)
                                         : Qt::MouseButtons(Qt::NoButton);
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
inline void move(QWidget* widget, const QPointF& at)
{
    sendMouse(widget, QEvent::MouseMove, at);
}
inline void click(QWidget* widget, const QPointF& at)
{
    sendMouse(widget, QEvent::MouseButtonPress, at);
    sendMouse(widget, QEvent::MouseButtonRelease, at);
}
// As the platform delivers one: press, release, then a press that is a double click, and
// its release.
inline void doubleClick(QWidget* widget, const QPointF& at)
{
    click(widget, at);
    sendMouse(widget, QEvent::MouseButtonDblClick, at);
    sendMouse(widget, QEvent::MouseButtonRelease, at);
}

// A delegate of the path bar and of the map view that records what it was told.
class RecordingDelegate : public QObject,
                          public VTRLDiskUsagePathViewDelegate,
                          public VTRLDiskUsageViewDelegate
{
public:
    std::vector<VTRLDiskUsageNode*> selectedNodes;
    int selectDirectoriesCount = 0;
    int mapSelectDirectoriesCount = 0;

    void diskUsagePathViewDidSelectNode(VTRLDiskUsagePathView*, VTRLDiskUsageNode* node) override
    {
        selectedNodes.push_back(node);
    }
    void diskUsagePathViewSelectDirectories(VTRLDiskUsagePathView*) override { ++selectDirectoriesCount; }
    void diskUsageViewSelectDirectories(VTRLDiskUsageView*) override { ++mapSelectDirectoriesCount; }
};

// Whether any pixel within the area differs from white.
inline bool anyInkOnWhite(const QImage& image, const QRectF& area)
{
    const QRect pixels = area.toAlignedRect().intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white))
                return true;
    return false;
}

} // namespace DiskUsageViewFixtures
