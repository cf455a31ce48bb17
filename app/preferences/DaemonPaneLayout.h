#pragma once

#include <QRectF>

#include <array>

// The logging-service pane's layout: the frames of its views as the nib places them, in
// y-up coordinates (each in its parent's: the boxes' contents in their box's), the
// fitting of its labels to their texts, and the turn to the widgets' y-down rectangles.
namespace DaemonPaneLayout {

struct Frames
{
    QRectF pane;
    QRectF descriptionLabel;
    QRectF daemonBox;
    QRectF daemonLabel;
    QRectF toggleDaemonStateButton;
    QRectF toggleDaemonStateLabel;
    QRectF deletionSupportBox;
    QRectF trashWindowBehaviourLabel;
    QRectF trashWindowBehaviourPopUpButton;
    QRectF preferencePaneBox;
    QRectF installPrefPaneLabel;
    QRectF installPrefPaneButton;
    QRectF maintenanceBox;
    QRectF createNewDatabaseLabel;
    QRectF createNewDatabaseButton;
    QRectF repairDatabaseLabel;
    QRectF repairDatabaseButton;

    bool operator==(const Frames&) const = default;
};

// How much taller each label's text needs it (negative: shorter), in the fitting's order:
// description, daemon, trash window behaviour, install pane, repair database, create new
// database.
using Growth = std::array<qreal, 6>;

// The nib's frames.
Frames nibFrames();

// The frames once the labels fit their texts. Growing by d: taller by d with the bottom
// edge d lower; moving down by d: origin d lower; taller by d: the origin kept.
//   1 description grows by d1; the pane taller by d1; the daemon, deletion and maintenance
//     boxes move down by d1
//   2 daemon label taller by d2; the daemon box grows by d2; the deletion box moves down by d2
//   3 trash window behaviour label taller by d3; the deletion box grows by d3
//   4 install pane label taller by d4; the preference pane box grows by d4
//   5 repair database label grows by d5; its button moves down by d5
//   6 create new database label taller by d6; the maintenance box grows by d5 + d6; the
//     pane taller by d4 + d5 + d6
Frames fitLabels(const Frames& frames, const Growth& d);

// The y-down rectangles of fitted frames, flipped once: the boxes' contents with their
// box's final height; the pane's own views with the nib's pane height, so that they keep
// their distance from the pane's top (the nib's springs) and the pane's added height shows
// at its bottom. The pane's rectangle is its final size at the origin.
Frames flipped(const Frames& fitted, qreal nibPaneHeight);

} // namespace DaemonPaneLayout
