/*
 * Supplies the placeholder base class with its picture and its text; the picture is kept after the
 * first request, the text looked up at each call.
 */
#include "app/panes/uninstall/VTRLProtectedAppPlaceholderView.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/svg/SVGData.h"

VTRLProtectedAppPlaceholderView::VTRLProtectedAppPlaceholderView(QWidget* parent)
    : VTRLPlaceholderView(parent)
{
    setObjectName(QStringLiteral("protectedAppPlaceholderView"));
}

VTRLProtectedAppPlaceholderView::~VTRLProtectedAppPlaceholderView() = default;

std::shared_ptr<SVGData> VTRLProtectedAppPlaceholderView::image() const
{
    // A load that gives null leaves the member empty, so the next call tries again.
    if (!m_image)
        m_image = SVGData::svgNamed(QStringLiteral("Shield.svg"));
    return m_image;
}

QString VTRLProtectedAppPlaceholderView::info() const
{
    return KitStrings::localizedString(QStringLiteral("_APPLICATIONS_PANE_PROTECTED_APP_DESCRIPTION_LABEL_"));
}
