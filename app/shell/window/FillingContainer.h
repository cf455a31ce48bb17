#pragma once

class QWidget;

// Views that fill their container and follow its size, as a view whose width and height
// are flexible does.
namespace FillingContainer {

// From now on, whenever the view's parent changes its size, the view gets the parent's
// bounds; also after the view moves to another parent. Once per view.
void keepFilling(QWidget* view);

// Makes the view the container's child with the container's bounds, kept filling it, and
// shows it; nothing without a view or a container.
void putIntoContainer(QWidget* view, QWidget* container);
// Hides the view and takes it out of its parent; nothing without a view.
void takeOutOfContainer(QWidget* view);

} // namespace FillingContainer
