#pragma once

#include "app/kit/cells/VTRLCellViewElement.h"

#include <memory>

class SVGData;

// The application's icon in a row of the list: an image view (its image bound to the
// row's application) that, while it has no image, draws the placeholder icon in dark grey
// stretched to its frame.
class VTRLAppIconImageView : public VTRLCellViewElement
{
public:
    explicit VTRLAppIconImageView(QString identifier = QStringLiteral("iconView"));
    ~VTRLAppIconImageView() override;

    // The colour of the placeholder: device white 0.25.
    static QColor placeholderColor();

    void paint(QPainter& painter, const VTRLCellContext& context) override;

private:
    // Read once, when first drawn.
    std::shared_ptr<SVGData> m_placeholder;
};
