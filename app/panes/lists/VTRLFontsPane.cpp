/*
 * Builds the fonts pane from its fixed row, with no behaviour added.
 */
#include "app/panes/lists/VTRLFontsPane.h"

#include "app/panes/lists/ListPaneMembers.h"

VTRLFontsPane::VTRLFontsPane(QWidget* container, const VTRLPaneDescriptionPtr& description)
    : VTRLListPaneTemplate(ListPaneMembers::fonts(), container, description)
{}
