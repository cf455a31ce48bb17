/*
 * Builds a pane's content view once on request and destroys it with the pane, leaving the view and
 * the reactions to virtual functions.
 */
#include "app/preferences/OBPreferencePane.h"

#include "app/preferences/VTRLPreferencePaneBackground.h"

OBPreferencePane::OBPreferencePane(QObject* parent) : VTRLObservable(parent) {}

OBPreferencePane::~OBPreferencePane()
{
    // The QPointer is null when a parent widget has already destroyed the view, and deleting null
    // does nothing.
    delete m_contentView.data();
}

void OBPreferencePane::loadNib()
{
    if (m_nibName.isEmpty() || m_nibLoaded)
        return;
    // Set before the virtual calls, so a nested loadNib() returns at once.
    m_nibLoaded = true;
    m_contentView = buildView();
    if (m_contentView)
        m_contentView->setObjectName(m_nibName);
    awakeFromNib();
}

void OBPreferencePane::update() {}

void OBPreferencePane::paneWillBeRemoved() {}

QWidget* OBPreferencePane::buildView()
{
    auto* view = new VTRLPreferencePaneBackground();
    view->resize(kDefaultViewWidth, kDefaultViewHeight);
    return view;
}

void OBPreferencePane::awakeFromNib() {}
