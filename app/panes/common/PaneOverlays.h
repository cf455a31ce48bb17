#pragma once

#include "app/shell/model/VTRLPaneDescription.h"

#include <QString>

#include <memory>

class QWidget;
class VTRLLoadingIndicator;

// What the panes lay over their lists while they search or have nothing to show
// (loading indicators, placeholders), and the spinner in the group pane's row of a pane.
namespace PaneOverlays {

// Makes the overlay a sibling of the view, stacked just above it; with fill, it takes the
// parent's bounds and keeps them. Shown.
void putAbove(QWidget* overlay, QWidget* view, bool fill = true);
// Makes the overlay the parent's topmost child, filling it. Shown.
void putOnTop(QWidget* overlay, QWidget* parent);
// Hides the overlay and takes it out of its parent (its owner keeps it).
void takeAway(QWidget* overlay);
// Whether the overlay is in a view now.
bool isShown(const QWidget* overlay);

// Unless the pane shows one already, a loading indicator with the text, just above the
// view, filling its parent; hiding it removes and releases it (nothing when there is none).
void showLoadingIndicator(std::unique_ptr<VTRLLoadingIndicator>& indicator, const QString& text,
                          QWidget* view);
void hideLoadingIndicator(std::unique_ptr<VTRLLoadingIndicator>& indicator);

// The spinner in the row of the pane of this description, when the shown top-level pane
// is a group pane; nothing otherwise.
void showGroupProgressIndicator(const VTRLPaneDescriptionPtr& description);
void hideGroupProgressIndicator(const VTRLPaneDescriptionPtr& description);

} // namespace PaneOverlays
