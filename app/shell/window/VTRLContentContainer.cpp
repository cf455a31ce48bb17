/*
 * A plain widget that carries an object name to be found by.
 */
#include "app/shell/window/VTRLContentContainer.h"

VTRLContentContainer::VTRLContentContainer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("contentContainer"));
}

VTRLContentContainer::~VTRLContentContainer() = default;
