/*
 * Computes the pane's frames in three steps: nibFrames() gives the starting rectangles,
 * fitLabels() applies the labels' growths to them, and flipped() turns the result to y-down. The
 * functions share no state and pass Frames by value, so the caller keeps the order: fitLabels()
 * works in y-up terms and has to run before flipped(). In the y-up frames QRectF's top() is the
 * lower edge, since it is simply the y origin.
 */
#include "app/preferences/DaemonPaneLayout.h"

#include "app/kit/drawing/KitGeometry.h"

namespace DaemonPaneLayout {

namespace {

// The upper edge stays: y 264 with height 64, grown by 16, becomes y 248 with height 80, and both
// end at 328. moveTop() keeps the new height, where setTop() would change it again.
void grow(QRectF& frame, qreal d)
{
    frame.setHeight(frame.height() + d);
    frame.moveTop(frame.top() - d);
}

void moveDown(QRectF& frame, qreal d)
{
    frame.moveTop(frame.top() - d);
}

void taller(QRectF& frame, qreal d)
{
    frame.setHeight(frame.height() + d);
}

} // namespace

Frames nibFrames()
{
    Frames f;
    f.pane = QRectF(0, 0, 600, 344);
    f.descriptionLabel = QRectF(20, 264, 280, 64);
    f.preferencePaneBox = QRectF(314, 216, 270, 118);
    f.installPrefPaneLabel = QRectF(12, 46, 246, 48);
    f.installPrefPaneButton = QRectF(12, 12, 120, 28);
    f.daemonBox = QRectF(17, 136, 283, 116);
    f.daemonLabel = QRectF(12, 60, 259, 32);
    f.toggleDaemonStateButton = QRectF(12, 14, 64, 36);
    f.toggleDaemonStateLabel = QRectF(84, 16, 187, 32);
    f.deletionSupportBox = QRectF(17, 14, 283, 110);
    f.trashWindowBehaviourLabel = QRectF(12, 54, 259, 32);
    f.trashWindowBehaviourPopUpButton = QRectF(12, 22, 259, 26);
    f.maintenanceBox = QRectF(314, 14, 270, 190);
    f.createNewDatabaseLabel = QRectF(12, 118, 246, 48);
    f.createNewDatabaseButton = QRectF(12, 84, 160, 28);
    f.repairDatabaseLabel = QRectF(12, 42, 246, 32);
    f.repairDatabaseButton = QRectF(12, 10, 160, 28);
    return f;
}

Frames fitLabels(const Frames& frames, const Growth& d)
{
    // A growth of 0 leaves its step without effect and a negative one runs it backwards: with d[0]
    // = -16 the description becomes y 280 with height 48, and the three boxes rise by 16.
    Frames f = frames;
    grow(f.descriptionLabel, d[0]);
    taller(f.pane, d[0]);
    moveDown(f.daemonBox, d[0]);
    moveDown(f.deletionSupportBox, d[0]);
    moveDown(f.maintenanceBox, d[0]);

    taller(f.daemonLabel, d[1]);
    grow(f.daemonBox, d[1]);
    // The daemon box's lower edge has by now dropped by d[0] + d[1]; dropping the deletion box by
    // the same sum keeps the nib's gap of 136 - 124 = 12 between them.
    moveDown(f.deletionSupportBox, d[1]);

    taller(f.trashWindowBehaviourLabel, d[2]);
    grow(f.deletionSupportBox, d[2]);

    taller(f.installPrefPaneLabel, d[3]);
    grow(f.preferencePaneBox, d[3]);

    grow(f.repairDatabaseLabel, d[4]);
    moveDown(f.repairDatabaseButton, d[4]);

    taller(f.createNewDatabaseLabel, d[5]);
    grow(f.maintenanceBox, d[4] + d[5]);
    taller(f.pane, d[3] + d[4] + d[5]);
    return f;
}

Frames flipped(const Frames& fitted, qreal nibPaneHeight)
{
    using KitGeometry::flipRect;
    Frames f;
    f.pane = QRectF(QPointF(0, 0), fitted.pane.size());
    // Uses the nib's height, not the fitted one: a description grown by 16 gives 344 - 248 - 80 =
    // 16 from the top, as in the nib, whereas the fitted 360 would push it down to 32.
    f.descriptionLabel = flipRect(fitted.descriptionLabel, nibPaneHeight);
    f.daemonBox = flipRect(fitted.daemonBox, nibPaneHeight);
    f.deletionSupportBox = flipRect(fitted.deletionSupportBox, nibPaneHeight);
    f.preferencePaneBox = flipRect(fitted.preferencePaneBox, nibPaneHeight);
    f.maintenanceBox = flipRect(fitted.maintenanceBox, nibPaneHeight);

    // Contents are flipped within the fitted box: with 16 added to label and box, the daemon label
    // lies 132 - 60 - 48 = 24 below the box's top, the same as the nib's 116 - 60 - 32.
    const qreal daemon = fitted.daemonBox.height();
    f.daemonLabel = flipRect(fitted.daemonLabel, daemon);
    f.toggleDaemonStateButton = flipRect(fitted.toggleDaemonStateButton, daemon);
    f.toggleDaemonStateLabel = flipRect(fitted.toggleDaemonStateLabel, daemon);
    const qreal deletion = fitted.deletionSupportBox.height();
    f.trashWindowBehaviourLabel = flipRect(fitted.trashWindowBehaviourLabel, deletion);
    f.trashWindowBehaviourPopUpButton = flipRect(fitted.trashWindowBehaviourPopUpButton, deletion);
    const qreal preferencePane = fitted.preferencePaneBox.height();
    f.installPrefPaneLabel = flipRect(fitted.installPrefPaneLabel, preferencePane);
    f.installPrefPaneButton = flipRect(fitted.installPrefPaneButton, preferencePane);
    const qreal maintenance = fitted.maintenanceBox.height();
    f.createNewDatabaseLabel = flipRect(fitted.createNewDatabaseLabel, maintenance);
    f.createNewDatabaseButton = flipRect(fitted.createNewDatabaseButton, maintenance);
    f.repairDatabaseLabel = flipRect(fitted.repairDatabaseLabel, maintenance);
    f.repairDatabaseButton = flipRect(fitted.repairDatabaseButton, maintenance);
    return f;
}

} // namespace DaemonPaneLayout
