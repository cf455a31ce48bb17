#pragma once

#include "app/kit/views/VTRLPlaceholderView.h"

// What the Applications pane shows for a system application without related files: a
// shield and "_APPLICATIONS_PANE_PROTECTED_APP_DESCRIPTION_LABEL_".
class VTRLProtectedAppPlaceholderView : public VTRLPlaceholderView
{
    Q_OBJECT

public:
    explicit VTRLProtectedAppPlaceholderView(QWidget* parent = nullptr);
    ~VTRLProtectedAppPlaceholderView() override;

    // "Shield.svg", read once.
    std::shared_ptr<SVGData> image() const override;
    QString info() const override;

private:
    mutable std::shared_ptr<SVGData> m_image;
};
